// The miscellaneous page: Reset to Full for the display and the reset of every parameter.
document.observe('dom:loaded', function () {
    $('full_intensity').addEventListener('click', function (ev) {
        ev.preventDefault();
        KX9.request('POST', '/options?eParamID_DisplayIntensity',
            {paramName: 'eParamID_DisplayIntensity', newValue: '8'}, null, true);
        $('eParamID_DisplayIntensity').value = 8;
        $('eParamID_DisplayIntensity_num').value = 8;
    });
    $('reset_all').addEventListener('submit', function (ev) {
        if (KX9.valueNow('eParamID_Remote') === '1') {
            ev.preventDefault();
            alert('Remote control is off. Enable it with the Remote button on the front panel.');
        } else if (!confirm('Reset all parameters to their factory values?')) {
            ev.preventDefault();
        }
    });
});
