// The start page's buttons call the desktop shell's page bridge `vq`, which
// Casora gives to the pages of its configured site through Qt's web channel.
(function () {
    'use strict';
    var uid = document.body.getAttribute('data-uid');
    var note = document.getElementById('bridge-note');

    function selectedIds() {
        var ids = [];
        var boxes = document.querySelectorAll('input.pick');
        for (var i = 0; i < boxes.length; ++i) {
            if (boxes[i].checked) ids.push(boxes[i].value);
        }
        return ids;
    }

    function enable(vq) {
        var canPrint = typeof vq.showReport === 'function';
        var canMark = typeof vq.showMarkPhoto === 'function';
        var buttons = document.querySelectorAll('button.print');
        for (var i = 0; i < buttons.length; ++i) {
            buttons[i].disabled = !canPrint;
            buttons[i].addEventListener('click', function () {
                vq.showReport('orders', this.getAttribute('data-id'), uid);
            });
        }
        buttons = document.querySelectorAll('button.photo');
        for (i = 0; i < buttons.length; ++i) {
            buttons[i].disabled = !canMark;
            buttons[i].addEventListener('click', function () {
                vq.showMarkPhoto(uid, this.getAttribute('data-id'));
            });
        }
        var list = document.getElementById('print-list');
        list.disabled = !canPrint;
        list.addEventListener('click', function () {
            var ids = selectedIds();
            if (ids.length) vq.showReport('order_list', ids.join(','), uid);
        });
        note.textContent = canPrint ? '已连接 Casora：可以打印和标注图片。'
                                    : '已连接 Casora，但这个版本还不能打印；可以标注图片。';
        note.className = 'note ready';
    }

    document.getElementById('all').addEventListener('change', function () {
        var boxes = document.querySelectorAll('input.pick');
        for (var i = 0; i < boxes.length; ++i) boxes[i].checked = this.checked;
    });

    // Casora runs its web channel script after the page has loaded.
    var tries = 0;
    (function connect() {
        if (typeof QWebChannel === 'undefined' || typeof qt === 'undefined' || !qt.webChannelTransport) {
            if (++tries < 200) setTimeout(connect, 50);
            else note.textContent = '本页不在 Casora 中打开：打印和标注不可用。';
            return;
        }
        new QWebChannel(qt.webChannelTransport, function (channel) {
            if (channel.objects.vq) enable(channel.objects.vq);
        });
    })();
})();
