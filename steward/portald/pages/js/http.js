// Requests to the unit's handlers, the reading of their answers and the configuration monitor.
// Answers are JavaScript text; they are read by a small parser of object literals with string
// fields, never evaluated, so nothing the unit or the network sends can run in the page.
var KX9 = window.KX9 || {};
window.KX9 = KX9;

// Reads every {key:"text", ...} object of an answer, in order, as plain objects.
KX9.parseObjects = function (text) {
    var out = [], cur = null, i = 0, n = text.length;
    while (i < n) {
        var c = text.charAt(i);
        if (c === '"') {
            var s = '';
            for (i++; i < n && text.charAt(i) !== '"'; i++) {
                var ch = text.charAt(i);
                if (ch === '\\' && i + 1 < n) {
                    ch = text.charAt(++i);
                    if (ch === 'u' && /^[0-9A-Fa-f]{4}$/.test(text.substr(i + 1, 4))) {
                        ch = String.fromCharCode(parseInt(text.substr(i + 1, 4), 16));
                        i += 4;
                    } else {
                        ch = {n: '\n', t: '\t', r: '\r', b: '\b', f: '\f'}[ch] || ch;
                    }
                }
                s += ch;
            }
            if (cur && cur.key !== null) { cur.obj[cur.key] = s; cur.key = null; }
            i++;
            continue;
        }
        if (c === '{') { cur = {obj: {}, key: null}; }
        else if (c === '}') { if (cur) out.push(cur.obj); cur = null; }
        else if (cur && /[A-Za-z_]/.test(c)) {
            var m = /^[A-Za-z_][A-Za-z0-9_]*/.exec(text.substr(i));
            cur.key = m[0];
            i += m[0].length;
            continue;
        }
        i++;
    }
    return out;
};

// The configuration change stamp of the latest answer ("0" after a failed one).
KX9.stamp = '0';
KX9.onAnswer = [];   // functions (ok) told of every answer or failure
KX9.onNewStamp = []; // functions told when an answer brings another stamp than the one before
KX9.stampedAt = 0;   // when (Date.now()) the latest answer carrying a stamp came

KX9.request = function (method, url, fields, done, sync) {
    var xhr = new XMLHttpRequest();
    xhr.open(method, url, !sync);
    xhr.setRequestHeader('Cache-Control', 'no-cache');
    // Marks the request as one of the unit's own pages: a navigation or a form of another site
    // cannot carry this header, which "/nubs" requires.
    xhr.setRequestHeader('X-Requested-With', 'XMLHttpRequest');
    var body = null;
    if (fields) {
        xhr.setRequestHeader('Content-Type', 'application/x-www-form-urlencoded');
        body = Object.keys(fields).map(function (k) {
            return encodeURIComponent(k) + '=' + encodeURIComponent(fields[k]);
        }).join('&');
    }
    var finish = function () {
        var ok = xhr.status === 200, before = KX9.stamp;
        var stamp = ok ? xhr.getResponseHeader('KX9-Last-Modified') : null;
        if (stamp) KX9.stampedAt = Date.now();
        KX9.stamp = ok ? (stamp || KX9.stamp) : '0';
        KX9.onAnswer.forEach(function (f) { f(ok); });
        if (done) done(ok, ok ? xhr.responseText : '');
        if (ok && KX9.stamp !== before) KX9.onNewStamp.forEach(function (f) { f(); });
    };
    if (!sync) xhr.onreadystatechange = function () { if (xhr.readyState === 4) finish(); };
    try { xhr.send(body); } catch (e) { /* the status stays 0: a failed request */ }
    if (sync) finish();
};

KX9.get = function (url, done) { KX9.request('GET', url, null, done, false); };
KX9.post = function (url, fields, done) { KX9.request('POST', url, fields, done, false); };

// Synchronous read of a value ("" when the request fails).
KX9.valueNow = function (name) {
    var v = '';
    KX9.request('GET', '/values?' + name, null, function (ok, text) {
        var o = ok && KX9.parseObjects(text)[0];
        if (o && o.value !== undefined) v = o.value;
    }, true);
    return v;
};

// A 32-bit value as four dotted bytes, most significant first.
KX9.dotted = function (v) {
    var n = parseInt(v, 10) >>> 0;
    return [24, 16, 8, 0].map(function (s) { return (n >>> s) & 255; }).join('.');
};
KX9.isDottedIPv4 = function (s) {
    return /^(\d{1,3})\.(\d{1,3})\.(\d{1,3})\.(\d{1,3})$/.test(s) &&
        s.split('.').every(function (b) { return parseInt(b, 10) <= 255; });
};
