// Positioning and the context menu of the controls (Reset To Factory).
var KX9 = window.KX9 || {};
window.KX9 = KX9;

KX9.placeAt = function (el, x, y) {
    el.style.position = 'absolute';
    el.style.left = (x + window.scrollX) + 'px';
    el.style.top = (y + window.scrollY) + 'px';
};

KX9.resetToFactory = function (paramName) {
    if (KX9.valueNow('eParamID_Remote') === '1') {
        alert('Remote control is off. Enable it with the Remote button on the front panel.');
        return;
    }
    KX9.request('POST', '/config', {action: 'reset', paramid: paramName}, null, true);
};

KX9.attachMenu = function (el) {
    el.addEventListener('contextmenu', function (ev) {
        ev.preventDefault();
        var old = document.getElementById('kx9_menu');
        if (old) old.parentNode.removeChild(old);
        var menu = document.createElement('div');
        menu.id = 'kx9_menu';
        menu.className = 'menu';
        var item = document.createElement('a');
        item.href = '#';
        item.textContent = 'Reset To Factory';
        item.addEventListener('click', function (e) {
            e.preventDefault();
            menu.parentNode.removeChild(menu);
            KX9.resetToFactory(el.id);
        });
        menu.appendChild(item);
        document.body.appendChild(menu);
        KX9.placeAt(menu, ev.clientX, ev.clientY);
        document.addEventListener('click', function close() {
            if (menu.parentNode) menu.parentNode.removeChild(menu);
            document.removeEventListener('click', close);
        });
    });
};
