// The network page: the address fields by IP Config, the update form and the list of units.
(function () {
    var readDotted = function (name, field) {
        KX9.get('values/?' + name, function (ok, text) {
            var o = ok && KX9.parseObjects(text)[0];
            if (o) $(field).value = KX9.dotted(o.value);
        });
    };
    var readAddresses = function () {
        var type = KX9.valueNow('eParamID_IPConfig');
        $('new_ip_type').value = type;
        var copy = type === '0' ? '_1' : type === '2' ? '_3' : '';
        readDotted('eParamID_IPAddress' + copy, 'new_ip');
        readDotted('eParamID_SubnetMask' + copy, 'new_mask');
        readDotted('eParamID_DefaultGateway', 'new_gw');
        $('mac_address').textContent = KX9.valueNow('eParamID_MACAddress');
    };

    // One cell: a link to the unit when its host name is a dotted IPv4 address, else plain text.
    var unitCell = function (unit) {
        var td = KX9.el('td');
        if (KX9.isDottedIPv4(unit.hostname || ''))
            td.appendChild(KX9.el('a', {href: 'http://' + unit.hostname + '/'}, unit.description || ''));
        else
            td.textContent = unit.description || '';
        return td;
    };
    var fill = function (table, units) {
        while (table.firstChild) table.removeChild(table.firstChild);
        var row = null;
        units.forEach(function (u, i) {
            if (i % 6 === 0) { row = KX9.el('tr'); table.appendChild(row); }
            row.appendChild(unitCell(u));
        });
    };
    var discover = function () {
        $('nubs_searching').textContent = 'Searching...';
        KX9.get('/nubs?action=discover_nubs&board_type=65472', function (ok, text) {
            $('nubs_searching').textContent = '';
            if (!ok) return;
            var units = KX9.parseObjects(text);
            var ours = units.filter(function (u) { return u.boardType === '64'; });
            var others = units.filter(function (u) { return u.boardType !== '64'; });
            fill($('nubs_ours'), ours);
            fill($('nubs_others'), others);
            $('nubs_hint').style.display = ours.length ? 'none' : '';
            $('nubs_others_block').style.display = others.length ? '' : 'none';
        });
    };
    document.observe('dom:loaded', function () {
        readAddresses();
        $('eParamID_IPConfig').addEventListener('kx9change', readAddresses);
        $('network_form').addEventListener('submit', function (ev) {
            if (!confirm('Change the network settings to IP address ' + $F('new_ip') + ', netmask ' +
                         $F('new_mask') + ' and default gateway ' + $F('new_gw') + '?'))
                ev.preventDefault();
        });
        $('nubs_heading').addEventListener('click', function (ev) { ev.preventDefault(); discover(); });
        discover();
    });
})();
