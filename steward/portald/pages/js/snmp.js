// The SNMP page: the trap receivers, refreshed every 3 s until a field gets focus.
(function () {
    var touched = false;
    var read = function (name, field, dotted) {
        KX9.get('/values?' + name, function (ok, text) {
            var o = ok && KX9.parseObjects(text)[0];
            if (o && !touched) $(field).value = dotted ? KX9.dotted(o.value) : o.value;
        });
    };
    var refresh = function () {
        if (touched) return;
        read('eParamID_SNMPTrapIP1', 'new_ip1', true);
        read('eParamID_SNMPPort1', 'new_port1', false);
        read('eParamID_SNMPTrapIP2', 'new_ip2', true);
        read('eParamID_SNMPPort2', 'new_port2', false);
    };
    document.observe('dom:loaded', function () {
        $$('#snmp_form input[type="text"]').each(function (f) {
            f.addEventListener('focus', function () { touched = true; });
        });
        $('snmp_form').addEventListener('submit', function (ev) {
            if (!confirm('Change the SNMP trap receivers?')) ev.preventDefault();
        });
        refresh();
        setInterval(refresh, 3000);
    });
})();
