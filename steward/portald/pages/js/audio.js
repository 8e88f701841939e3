// The audio page: which channel controls show follows level adjust, phase adjust and the audio
// input; recomputed every second and after every change. Audio Follow Video and the video input
// reload the page after a change.
(function () {
    var SOURCES = ['AES', 'Analog', 'SDI 1', 'SDI 2'];
    var show = function (el, on) { el.style.display = on ? '' : 'none'; };
    var valueOf = function (id) { var s = $(id); return s && !s.disabled ? s.value : null; };
    var recompute = function () {
        var level = valueOf('eParamID_AudioLevelAdjustEnable') === '1';
        var phase = valueOf('eParamID_AudioPhaseAdjustEnable') === '1';
        var input = valueOf('eParamID_AudioInputSelect');
        $$('#audio_channels .spinner_control').each(function (e) { show(e, level); });
        $$('#audio_channels .fixed_level').each(function (e) { show(e, !level); });
        $$('#audio_channels select[id^="eParamID_AudioPhaseChannel"]').each(function (e) { show(e, phase); });
        $$('#audio_channels .fixed_phase').each(function (e) { show(e, !phase); });
        $$('#audio_channels .map_channel').each(function (e) { show(e, input === '4'); });
        $$('#audio_channels .map_stereo').each(function (e) { show(e, input === '5'); });
        $$('#audio_channels .fixed_source').each(function (e) {
            var src = SOURCES[parseInt(input, 10)];
            e.textContent = src || '';
            show(e, !!src);
        });
    };
    document.observe('dom:loaded', function () {
        ['eParamID_AudioFollowVideo', 'eParamID_VideoInputSelect'].forEach(function (id) {
            $(id).addEventListener('kx9change', function () { location.reload(); });
        });
        $$('select.select_control').each(function (s) { s.addEventListener('kx9change', recompute); });
        recompute();
        setInterval(recompute, 1000);
    });
})();
