// The frame of the pages (header, status line, navigation) and the controls bound to elements by
// class name: select, text, spinner, input, alarm, slider and the connection status.
var KX9 = window.KX9 || {};
window.KX9 = KX9;

KX9.pages = [
    ['index.html', 'Status'], ['avio.html', 'Audio and Video I/O'], ['audio.html', 'Audio Control'],
    ['convert.html', 'Convert Mode'], ['tweak.html', 'Genlock Control'],
    ['procamp.html', 'ProcAmp Control'], ['caption.html', 'Caption'], ['misc.html', 'Miscellaneous'],
    ['network.html', 'Network'], ['snmp.html', 'SNMP'], ['firmware.thtm', 'Update Firmware']
];
KX9.slow = /WebKit/.test(navigator.userAgent) && !/Chrome/.test(navigator.userAgent);
if (KX9.reloadOnReconnect === undefined) KX9.reloadOnReconnect = true;

KX9.pageName = function () {
    var p = location.pathname.replace(/^.*\//, '');
    return p === '' ? 'index.html' : p;
};

KX9.el = function (tag, attrs, text) {
    var e = document.createElement(tag);
    Object.keys(attrs || {}).forEach(function (k) { e.setAttribute(k, attrs[k]); });
    if (text !== undefined) e.textContent = text;
    return e;
};

KX9.buildFrame = function () {
    var shown = KX9.pageName();
    var header = KX9.el('div', {id: 'header'});
    header.appendChild(KX9.el('span', {id: 'header_text'}, 'KX9 Administration'));
    var status = KX9.el('div', {id: 'status_line'});
    [['IP Address: ', 'status_ip'], ['Serial Number: ', 'status_serial'],
     ['Software Version: ', 'status_version'], ['', 'connection_status']].forEach(function (f) {
        if (f[0]) status.appendChild(document.createTextNode(f[0]));
        status.appendChild(KX9.el('span', {id: f[1]}));
        status.appendChild(document.createTextNode(' '));
    });
    header.appendChild(status);
    var nav = KX9.el('ul', {id: 'nav'});
    KX9.pages.concat([['alarm_config.html', 'Alarms']]).forEach(function (p) {
        var li = KX9.el('li', p[0] === shown ? {'class': 'selected'} : {});
        li.appendChild(KX9.el('a', {href: '/' + p[0]}, p[1]));
        nav.appendChild(li);
    });
    var alarms = KX9.el('table', {'class': 'alarm_control', id: 'eParamID_Alarm'});
    var body = document.body;
    body.insertBefore(header, body.firstChild);
    var side = KX9.el('div', {id: 'side'});
    side.appendChild(nav);
    side.appendChild(alarms);
    body.insertBefore(side, header.nextSibling);
};

KX9.readStatusLine = function () {
    var read = function (name, show) {
        KX9.get('/values?' + name, function (ok, text) {
            var o = ok && KX9.parseObjects(text)[0];
            if (o) $(show[0]).textContent = show[1](o.value);
        });
    };
    read('eParamID_IPAddress', ['status_ip', KX9.dotted]);
    read('eParamID_SerialNumber', ['status_serial', KX9.serialText]);
    read('eParamID_SWVersion', ['status_version', KX9.dotted]);
};

KX9.serialText = function (v) {
    var n = parseInt(v, 10) || 0;
    var digits = String(Math.abs(n));
    while (digits.length < 4) digits = '0' + digits;
    return (n < 0 ? 'ENG' : '7R') + digits;
};

KX9.refreshSysName = function () {
    var name = KX9.valueNow('eParamID_SysName');
    if (name !== '') {
        document.title = 'KX9: ' + name;
        $('header_text').textContent = name;
    }
};

// Connection status: a request when no good answer came in 3 s or none was made in 10 s. Only
// answers that carry the change stamp count here (the captions answer does not), so the stamp the
// controls go by is never older than 3 s and another client's change shows within that time.
KX9.connection = {lastGood: 0, lastAsked: 0, down: false};
KX9.checkConnection = function () {
    var c = KX9.connection, now = Date.now();
    if (now - Math.min(c.lastGood, KX9.stampedAt) < 3000 && now - c.lastAsked < 10000) return;
    c.lastAsked = now;
    KX9.get('/options?eParamID_Remote', function (ok, text) {
        if (!ok) return;
        var local = KX9.parseObjects(text).some(function (o) {
            return o.selected === 'true' && /Local Only/.test(o.text);
        });
        $('connection_status').textContent = 'Connected' + (local ? ', Local Only' : '');
    });
};
KX9.onAnswer.push(function (ok) {
    var c = KX9.connection, el = $('connection_status');
    if (ok) {
        c.lastGood = Date.now();
        if (c.down && KX9.reloadOnReconnect) location.reload();
        c.down = false;
        if (el) el.style.color = '';
    } else {
        c.down = true;
        if (el) { el.textContent = 'Disconnected'; el.style.color = 'red'; }
    }
});

// Polls fn every period ms; fn gets a "done" callback and is not run again before it is called.
// Returns the function that polls at once (unless a poll is under way).
KX9.every = function (period, fn) {
    var busy = false;
    var tick = function () {
        if (busy) return;
        busy = true;
        fn(function () { busy = false; });
    };
    tick();
    new PeriodicalExecuter(tick, period / 1000);
    return tick;
};

// The change stamp a control's last answer carried: a control that polls through it asks again
// only when some answer has brought another stamp (at once, not at its next period), or after a
// failed request. A stamp of "0" from the unit (nothing changed since it started) is a stamp too.
KX9.stampGate = function () {
    var gate = {last: null};
    gate.unchanged = function () { return gate.last !== null && gate.last === KX9.stamp; };
    gate.seen = function () { gate.last = KX9.stamp; };
    gate.forget = function () { gate.last = null; };
    gate.poll = function (period, fn) { KX9.onNewStamp.push(KX9.every(period, fn)); };
    KX9.onAnswer.push(function (ok) { if (!ok) gate.forget(); });
    return gate;
};

KX9.selectControl = function (sel) {
    var gate = KX9.stampGate(), lastList = '', pending = false, open = false;
    sel.addEventListener('focus', function () { open = true; });
    sel.addEventListener('blur', function () { open = false; });
    var show = function (text) {
        var items = KX9.parseObjects(text).filter(function (o) { return o.text !== 'invalid'; });
        if (!items.length) return;
        var key = items.map(function (o) { return o.value + '\u0000' + o.text; }).join('\u0001');
        if (key !== lastList) {
            while (sel.firstChild) sel.removeChild(sel.firstChild);
            items.forEach(function (o) { sel.appendChild(KX9.el('option', {value: o.value}, o.text)); });
            lastList = key;
        }
        items.forEach(function (o) { if (o.selected === 'true') sel.value = o.value; });
    };
    sel.addEventListener('change', function () {
        pending = true;
        sel.disabled = true;
        sel.style.color = 'red';
        KX9.post('/options?' + sel.id, {paramName: sel.id, newValue: sel.value}, function (ok, text) {
            pending = false;
            sel.disabled = false;
            sel.style.color = '';
            gate.forget();
            if (ok) show(text);
            sel.dispatchEvent(new CustomEvent('kx9change'));
        });
    });
    gate.poll(KX9.slow ? 3000 : 1000, function (done) {
        if (pending || open || gate.unchanged())
            return done();
        KX9.get('/options?' + sel.id, function (ok, text) {
            if (ok && !pending) { show(text); gate.seen(); }
            done();
        });
    });
    KX9.attachMenu(sel);
};

KX9.textControl = function (el) {
    KX9.every(3000, function (done) {
        KX9.get('/options?' + el.id, function (ok, text) {
            if (ok) KX9.parseObjects(text).forEach(function (o) {
                if (o.selected === 'true') el.textContent = o.text;
            });
            done();
        });
    });
};

KX9.showDb = function (half) { return (half / 2).toFixed(1) + ' dB'; };

KX9.spinnerControl = function (el) {
    var half = 0, held = null;
    var shown = KX9.el('span', {'class': 'spinner_value'}, KX9.showDb(0));
    var up = KX9.el('button', {type: 'button', 'class': 'spinner_up'}, '+');
    var dn = KX9.el('button', {type: 'button', 'class': 'spinner_dn'}, '-');
    el.appendChild(dn); el.appendChild(shown); el.appendChild(up);
    var step = function (d) {
        half = Math.max(-36, Math.min(36, half + d));
        shown.textContent = KX9.showDb(half);
    };
    var release = function () {
        if (held === null) return;
        clearTimeout(held);
        held = null;
        KX9.post('/options?' + el.id, {paramName: el.id, newValue: String(half)});
    };
    [[up, 1], [dn, -1]].forEach(function (b) {
        b[0].addEventListener('mousedown', function () {
            var delay = 400;
            var again = function () { step(b[1]); delay = Math.max(50, delay * 0.7); held = setTimeout(again, delay); };
            step(b[1]);
            held = setTimeout(again, delay);
        });
        b[0].addEventListener('mouseup', release);
        b[0].addEventListener('mouseleave', release);
    });
    KX9.every(3000, function (done) {
        if (held !== null || el.offsetParent === null) return done();
        KX9.get('/values?' + el.id, function (ok, text) {
            var o = ok && KX9.parseObjects(text)[0];
            if (o && held === null) { half = parseInt(o.value, 10) || 0; shown.textContent = KX9.showDb(half); }
            done();
        });
    });
    KX9.attachMenu(el);
};

KX9.cleanName = function (s) { return s.replace(/[";<>]/g, '.'); };

KX9.inputControl = function (field) {
    var gate = KX9.stampGate(), focused = false;
    field.maxLength = 20;
    field.addEventListener('focus', function () { focused = true; });
    field.addEventListener('blur', function () { focused = false; });
    var apply = $(field.id + '_apply');
    if (apply) apply.addEventListener('click', function () {
        field.value = KX9.cleanName(field.value);
        KX9.post('/values?' + field.id, {paramName: field.id, newValue: field.value});
    });
    gate.poll(3000, function (done) {
        if (focused || gate.unchanged()) return done();
        KX9.get('/values?' + field.id, function (ok, text) {
            var o = ok && KX9.parseObjects(text)[0];
            if (o && !focused) { field.value = o.value; gate.seen(); }
            done();
        });
    });
};

KX9.alarmControl = function (table) {
    var gate = KX9.stampGate();
    gate.poll(KX9.slow ? 3000 : 1000, function (done) {
        if (gate.unchanged()) return done();
        KX9.get('/options?' + table.id, function (ok, text) {
            if (ok) {
                gate.seen();
                while (table.firstChild) table.removeChild(table.firstChild);
                KX9.parseObjects(text).forEach(function (o) {
                    if (o.selected !== 'true') return;
                    var row = KX9.el('tr', {'class': o.text === 'None' ? 'no_alarm' : 'fault'});
                    row.appendChild(KX9.el('td', {}, o.text === 'None' ? 'No Alarm' : o.text));
                    table.appendChild(row);
                });
            }
            done();
        });
    });
};

// A slider: <input type="range" class="slider_control" id=NAME data-div=D data-step=S> with a
// number field NAME_num beside it; the server's value is shown divided by D.
KX9.sliderControl = function (range) {
    var div = parseFloat(range.getAttribute('data-div') || '1');
    var num = $(range.id + '_num'), editing = false;
    range.step = range.getAttribute('data-step') || '1';
    KX9.request('GET', '/options?paramID=' + range.id + '&get_range=true', null, function (ok, text) {
        var o = ok && KX9.parseObjects(text)[0];
        if (o) { range.min = o.range_min; range.max = o.range_max; }
    }, true);
    var set = function (raw) {
        KX9.request('POST', '/options?' + range.id, {paramName: range.id, newValue: String(raw)}, null, true);
    };
    range.addEventListener('change', function () {
        if (num) num.value = range.value / div;
        set(range.value);
    });
    if (num) {
        num.addEventListener('focus', function () { editing = true; });
        num.addEventListener('blur', function () { editing = false; });
        num.addEventListener('change', function () {
            var raw = Math.round(parseFloat(num.value) * div);
            var step = parseFloat(range.step);
            if (isNaN(raw) || raw % step !== 0) {
                alert('The value must be a multiple of ' + step / div + '.');
                return;
            }
            range.value = raw;
            set(raw);
        });
    }
    KX9.every(3000, function (done) {
        if (editing) return done();
        KX9.get('/values?' + range.id, function (ok, text) {
            var o = ok && KX9.parseObjects(text)[0];
            if (o && !editing) { range.value = o.value; if (num) num.value = parseInt(o.value, 10) / div; }
            done();
        });
    });
};

KX9.start = function () {
    if (!KX9.noFrame) {
        KX9.buildFrame();
        KX9.readStatusLine();
        KX9.refreshSysName();
        setInterval(KX9.refreshSysName, 15000);
        KX9.checkConnection();
        setInterval(KX9.checkConnection, 1000);
    }
    if (/Gecko\//.test(navigator.userAgent) && !/Firefox/.test(navigator.userAgent))
        alert('Supported browsers are Internet Explorer 6.0 or later, Firefox 1.5.0 or later and Safari 2.0.4 or later.');
    $$('select.select_control').each(KX9.selectControl);
    $$('.text_control').each(KX9.textControl);
    $$('.spinner_control').each(KX9.spinnerControl);
    $$('input.input_control').each(KX9.inputControl);
    $$('table.alarm_control').each(KX9.alarmControl);
    $$('input.slider_control').each(KX9.sliderControl);
};
document.observe('dom:loaded', function () { KX9.start(); });
