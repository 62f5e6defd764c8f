<?php
// Tables of the sample database and what it holds at first: customers,
// orders of doors and windows with their attributes and cut lists, report
// templates, order photos with marks, and the variables of the marking
// window. Order dates are kept as an age in days, so that the sample's
// orders always lie around today.

declare(strict_types=1);

const SAMPLE_TABLES = [
    'sample_meta' => "name VARCHAR(40) NOT NULL PRIMARY KEY, value VARCHAR(200) NOT NULL",
    'customer' => "id INT NOT NULL PRIMARY KEY, name VARCHAR(60) NOT NULL, phone VARCHAR(30) NOT NULL,
        address VARCHAR(200) NOT NULL",
    'orders' => "id INT NOT NULL PRIMARY KEY, order_code VARCHAR(20) NOT NULL UNIQUE, customer_id INT NOT NULL,
        product_name VARCHAR(60) NOT NULL, color VARCHAR(30) NOT NULL, width INT NOT NULL, height INT NOT NULL,
        count INT NOT NULL, price DECIMAL(10,2) NOT NULL, age_days INT NOT NULL, project_addr VARCHAR(200) NOT NULL,
        customer_note VARCHAR(200) NOT NULL, work_note VARCHAR(200) NOT NULL, status VARCHAR(20) NOT NULL,
        priority INT NOT NULL DEFAULT 0",
    'order_attr' => "id INT NOT NULL AUTO_INCREMENT PRIMARY KEY, order_id INT NOT NULL, sort INT NOT NULL,
        label VARCHAR(40) NOT NULL, name VARCHAR(40) NOT NULL, value VARCHAR(100) NOT NULL,
        options VARCHAR(300) NOT NULL, prices VARCHAR(300) NOT NULL, price VARCHAR(20) NOT NULL, KEY (order_id)",
    'order_item' => "id INT NOT NULL AUTO_INCREMENT PRIMARY KEY, order_id INT NOT NULL, kind VARCHAR(10) NOT NULL,
        name VARCHAR(60) NOT NULL, spec VARCHAR(60) NOT NULL, width INT NOT NULL, height INT NOT NULL,
        count INT NOT NULL, unit VARCHAR(10) NOT NULL, color VARCHAR(30) NOT NULL, KEY (order_id)",
    // The rows a print reads: the selected orders of one user, copied into
    // order_tmp_<user id> (created like this table) when the print window
    // asks for its configuration.
    'order_tmp' => "row_no INT NOT NULL AUTO_INCREMENT PRIMARY KEY, order_id INT NOT NULL,
        order_code VARCHAR(20) NOT NULL, order_date DATE NOT NULL, customer VARCHAR(60) NOT NULL,
        phone VARCHAR(30) NOT NULL, address VARCHAR(200) NOT NULL, product_name VARCHAR(60) NOT NULL,
        color VARCHAR(30) NOT NULL, width INT NOT NULL, height INT NOT NULL, count INT NOT NULL,
        area DECIMAL(10,2) NOT NULL, price DECIMAL(10,2) NOT NULL, money DECIMAL(12,2) NOT NULL,
        project_addr VARCHAR(200) NOT NULL, customer_note VARCHAR(200) NOT NULL, work_note VARCHAR(200) NOT NULL,
        item_kind VARCHAR(10) NOT NULL, item_name VARCHAR(60) NOT NULL, item_spec VARCHAR(60) NOT NULL,
        item_count INT NOT NULL, item_unit VARCHAR(10) NOT NULL",
    'report_template' => "id INT NOT NULL AUTO_INCREMENT PRIMARY KEY, app_key VARCHAR(40) NOT NULL,
        name VARCHAR(120) NOT NULL, sort INT NOT NULL DEFAULT 0, force_flag VARCHAR(4) NOT NULL DEFAULT '',
        body MEDIUMBLOB NOT NULL, updated_at DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP,
        UNIQUE KEY (app_key, name)",
    'print_log' => "id INT NOT NULL AUTO_INCREMENT PRIMARY KEY, app_key VARCHAR(40) NOT NULL,
        uid VARCHAR(40) NOT NULL, ids VARCHAR(400) NOT NULL, name VARCHAR(120) NOT NULL,
        printed_at DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP",
    'photo_catalog' => "id INT NOT NULL AUTO_INCREMENT PRIMARY KEY, name VARCHAR(60) NOT NULL UNIQUE",
    'photo' => "id INT NOT NULL AUTO_INCREMENT PRIMARY KEY, order_id INT NOT NULL, kind VARCHAR(10) NOT NULL,
        catalog VARCHAR(60) NOT NULL, name VARCHAR(120) NOT NULL, priority DOUBLE NOT NULL DEFAULT 0,
        mime VARCHAR(40) NOT NULL, body MEDIUMBLOB NOT NULL, print_condition VARCHAR(400) NOT NULL DEFAULT '',
        KEY (order_id)",
    'script_pin' => "id INT NOT NULL AUTO_INCREMENT PRIMARY KEY, order_id INT NOT NULL, photo_id INT NOT NULL,
        pkey VARCHAR(60) NOT NULL, pos VARCHAR(60) NOT NULL, KEY (order_id, photo_id)",
    'script_var' => "id INT NOT NULL AUTO_INCREMENT PRIMARY KEY, grp VARCHAR(40) NOT NULL, name VARCHAR(120) NOT NULL",
    'quick_note' => "id INT NOT NULL AUTO_INCREMENT PRIMARY KEY, content VARCHAR(200) NOT NULL",
];

const SAMPLE_CUSTOMERS = [
    [1, '张伟', '13800000001', '上海市浦东新区锦绣路100号'],
    [2, '李娜', '13800000002', '苏州市工业园区星湖街88号'],
    [3, '王强', '13800000003', '杭州市西湖区文三路20号'],
    [4, '陈静', '13800000004', '南京市鼓楼区中山北路5号'],
];

// Products: photo file, and the parts each unit is cut into.
const SAMPLE_PRODUCTS = [
    '推拉窗' => ['sliding-window.png', 'window'],
    '平开窗' => ['casement-window.png', 'window'],
    '入户门' => ['door.png', 'door'],
    '阳台门' => ['balcony-door.png', 'window'],
];

// id, code, customer, product, colour, width, height, count, price per m², age in days,
// project address, customer's note, workshop note
const SAMPLE_ORDERS = [
    [1, 'S1001', 1, '推拉窗', '白色', 1500, 1200, 2, 480, 0, '锦绣苑3号楼1201', '周末送货', '型材表面贴保护膜'],
    [2, 'S1002', 1, '入户门', '胡桃木', 960, 2100, 1, 1300, 0, '锦绣苑3号楼1201', '', '门锁另配'],
    [3, 'S1003', 2, '平开窗', '深灰', 1200, 1500, 3, 560, 0, '星湖花园8栋502', '送货前电话联系', ''],
    [4, 'S1004', 3, '阳台门', '香槟金', 2400, 2200, 1, 620, 1, '文三新村12幢301', '', '加急'],
    [5, 'S1005', 2, '推拉窗', '白色', 1800, 1400, 4, 480, 2, '星湖花园8栋502', '', ''],
    [6, 'S1006', 4, '平开窗', '白色', 900, 1200, 2, 560, 5, '中山北路5号', '带纱窗', ''],
    [7, 'S1007', 3, '入户门', '黑色', 1050, 2200, 1, 1300, 9, '文三新村12幢301', '', ''],
    [8, 'S1008', 4, '阳台门', '深灰', 3000, 2400, 1, 620, 14, '中山北路5号', '', '玻璃用钢化'],
];

// Templates: app key, name, file under fixtures/reports, quick-print flag.
const SAMPLE_TEMPLATES = [
    ['orders', '订单确认单', 'order-confirmation.xml', '1'],
    ['orders', '生产单', 'production-sheet.xml', ''],
    ['order_list', '订单汇总表', 'order-summary.xml', '1'],
    ['Tivolen', '生产流转单', 'tivolen-sheet.xml', ''],
    ['Tivolen', '框标签', 'tivolen-labels.xml', ''],
];

const SAMPLE_VARIABLES = [
    'format_rule' => ['宽度取整', '高度取整'],
    'script_var' => ['宽,高,数量,面积'],
    'script_door_bom_out' => ['外框', '中梃'],
    'script_door_bom_in' => ['扇框'],
    'script_door_screen' => ['纱窗'],
    'script_door_flower' => [],
    'script_door_glass' => ['玻璃'],
    'script_door_addon' => ['执手', '合页'],
    'script_steel_var' => ['钢衬'],
];

function create_sample_schema(PDO $pdo): void
{
    foreach (SAMPLE_TABLES as $table => $columns) {
        $pdo->exec("DROP TABLE IF EXISTS `$table`");
        $pdo->exec("CREATE TABLE `$table` ($columns) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4");
    }
}

// The attributes of an order: label, name, value, options, prices.
function sample_attributes(array $order, string $customer): array
{
    [, , , $product, $color] = $order;
    $door = SAMPLE_PRODUCTS[$product][1] === 'door';
    return [
        ['客户', 'customer', $customer, '', ''],
        ['玻璃', 'glass', $door ? '无' : '5+12A+5 中空', '5+12A+5 中空;5+9A+5 中空;6 钢化;无', ';;;'],
        ['开启方向', 'opening', $door ? '右内开' : '左开', '左开;右开;右内开', ';;'],
        ['纱窗', 'screen', $door ? '无' : '有', '有;无', '60;'],
        ['颜色', 'yanse', $color, '白色;深灰;黑色;香槟金;胡桃木', ';;;;'],
    ];
}

// The cut list of an order: kind, name, spec, width, height, count per order, unit.
function sample_items(array $order): array
{
    [, , , $product, $color, $w, $h, $count] = $order;
    if (SAMPLE_PRODUCTS[$product][1] === 'door') {
        return [
            ['bom', '门框立柱', (string)$h, 0, 0, 2 * $count, '支', $color],
            ['bom', '门框上横', (string)$w, 0, 0, $count, '支', $color],
            ['glass', '门板', $w - 40 . 'x' . ($h - 20), $w - 40, $h - 20, $count, '块', $color],
            ['addon', '门锁', '', 0, 0, $count, '套', ''],
            ['addon', '合页', '', 0, 0, 3 * $count, '个', ''],
        ];
    }
    return [
        ['bom', '外框 60系列 横', (string)$w, 0, 0, 2 * $count, '支', $color],
        ['bom', '外框 60系列 竖', (string)$h, 0, 0, 2 * $count, '支', $color],
        ['bom', '中梃', (string)($h - 60), 0, 0, $count, '支', $color],
        ['glass', '中空玻璃', intdiv($w, 2) - 70 . 'x' . ($h - 140), intdiv($w, 2) - 70, $h - 140, 2 * $count, '片', ''],
        ['addon', '执手', '', 0, 0, $count, '个', ''],
        ['addon', '密封胶条', (string)(2 * ($w + $h)), 0, 0, $count, '米', '黑色'],
    ];
}

function sample_fixture(string $relative): string
{
    $body = file_get_contents(__DIR__ . '/../fixtures/' . $relative);
    if ($body === false) {
        throw new SampleError('示例网站缺少文件 (src/fixtures)');
    }
    return $body;
}

function fill_sample_data(PDO $pdo): void
{
    $pdo->beginTransaction();
    $customers = [];
    $insert = $pdo->prepare('INSERT INTO customer (id, name, phone, address) VALUES (?, ?, ?, ?)');
    foreach (SAMPLE_CUSTOMERS as $c) {
        $insert->execute($c);
        $customers[$c[0]] = $c[1];
    }

    $order = $pdo->prepare('INSERT INTO orders (id, order_code, customer_id, product_name, color, width, height,
        count, price, age_days, project_addr, customer_note, work_note, status, priority)
        VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)');
    $attr = $pdo->prepare('INSERT INTO order_attr (order_id, sort, label, name, value, options, prices, price)
        VALUES (?, ?, ?, ?, ?, ?, ?, ?)');
    $item = $pdo->prepare('INSERT INTO order_item (order_id, kind, name, spec, width, height, count, unit, color)
        VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)');
    $photo = $pdo->prepare('INSERT INTO photo (order_id, kind, catalog, name, priority, mime, body, print_condition)
        VALUES (?, ?, ?, ?, ?, ?, ?, ?)');
    foreach (SAMPLE_ORDERS as $i => $o) {
        $status = $o[9] === 0 ? '新订单' : ($o[9] < 7 ? '生产中' : '已完成');
        $order->execute([$o[0], $o[1], $o[2], $o[3], $o[4], $o[5], $o[6], $o[7], $o[8], $o[9], $o[10], $o[11],
            $o[12], $status, $i]);
        foreach (sample_attributes($o, $customers[$o[2]]) as $sort => $a) {
            $attr->execute([$o[0], $sort, $a[0], $a[1], $a[2], $a[3], $a[4], '']);
        }
        foreach (sample_items($o) as $it) {
            $item->execute([$o[0], $it[0], $it[1], $it[2], $it[3], $it[4], $it[5], $it[6], $it[7]]);
        }
        $photo->execute([$o[0], 'main', '', $o[3], 0, 'image/png', sample_fixture('photos/' . SAMPLE_PRODUCTS[$o[3]][0]), '']);
    }

    $catalog = $pdo->prepare('INSERT INTO photo_catalog (name) VALUES (?)');
    foreach (['节点图', '安装图'] as $name) {
        $catalog->execute([$name]);
    }
    foreach ([1, 3] as $orderId) {
        $photo->execute([$orderId, 'extra', '节点图', '执手', 1, 'image/png', sample_fixture('photos/handle-detail.png'), '宽>1000']);
        $photo->execute([$orderId, 'extra', '安装图', '转角', 2, 'image/png', sample_fixture('photos/corner-detail.png'), '']);
    }
    $pin = $pdo->prepare('INSERT INTO script_pin (order_id, photo_id, pkey, pos) VALUES (?, ?, ?, ?)');
    $pin->execute([1, 0, '宽', '60,322,420,322']);
    $pin->execute([1, 0, '高', '30,60,30,300']);

    $var = $pdo->prepare('INSERT INTO script_var (grp, name) VALUES (?, ?)');
    foreach (SAMPLE_VARIABLES as $group => $names) {
        foreach ($names as $name) {
            $var->execute([$group, $name]);
        }
    }
    $note = $pdo->prepare('INSERT INTO quick_note (content) VALUES (?)');
    foreach (['加急', '送货前电话联系', '注意保护型材表面'] as $content) {
        $note->execute([$content]);
    }
    $template = $pdo->prepare('INSERT INTO report_template (app_key, name, sort, force_flag, body) VALUES (?, ?, ?, ?, ?)');
    foreach (SAMPLE_TEMPLATES as $sort => $t) {
        $template->execute([$t[0], $t[1], $sort, $t[3], sample_fixture('reports/' . $t[2])]);
    }
    $pdo->commit();
}
