// The firmware progress window: while an upload or burn request runs, every 500 ms the upload
// status is read and shown as two messages with their bars.
var KX9 = window.KX9 || {};
window.KX9 = KX9;
KX9.reloadOnReconnect = false;   // an upload or burn must not be interrupted

KX9.openProgress = function () {
    var box = $('progress_window');
    box.style.display = '';
    var bar = function (name, percent, message) {
        $(name + '_message').textContent = message || '';
        $(name + '_bar').style.width = Math.min(100, Math.ceil(parseFloat(percent) || 0)) + '%';
    };
    setInterval(function () {
        KX9.get('/bitfile/upload/firmware-status', function (ok, text) {
            var o = ok && KX9.parseObjects(text)[0];
            if (!o) return;
            bar('stage', o.stage_percent, o.stage_message);
            bar('overall', o.overall_percent, o.overall_message);
        });
    }, 500);
};
document.observe('dom:loaded', function () {
    $$('form.with_progress').each(function (f) { f.addEventListener('submit', KX9.openProgress); });
});
