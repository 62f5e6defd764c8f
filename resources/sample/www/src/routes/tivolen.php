<?php
// Commands of Tivolen, the workshop order list (route tivolen). Its one
// address carries the user: index.php?r=tivolen&uid=1&uname=...

declare(strict_types=1);

const TIVOLEN_KEY = 'Tivolen';

// Columns of the order list: a property of the order, or an attribute name.
const TIVOLEN_HEADER = [
    ['label' => '订单号', 'name' => 'order_code'],
    ['label' => '客户', 'name' => 'customer'],
    ['label' => '产品', 'name' => 'product_name'],
    ['label' => '颜色', 'name' => 'color'],
    ['label' => '尺寸', 'name' => 'size'],
    ['label' => '数量', 'name' => 'count'],
    ['label' => '金额', 'name' => 'money'],
    ['label' => '玻璃', 'name' => 'glass'],
    ['label' => '工程地址', 'name' => 'project_addr'],
    ['label' => '下单日期', 'name' => 'order_time'],
];

function is_day(string $text): bool
{
    return preg_match('/^[0-9]{4}-[0-9]{2}-[0-9]{2}$/D', $text) === 1
        && checkdate((int)substr($text, 5, 2), (int)substr($text, 8, 2), (int)substr($text, 0, 4));
}

// The order records of Tivolen's list, with attributes and cut lists.
function tivolen_orders(PDO $pdo, string $from, string $to): array
{
    $orders = order_rows($pdo, 'WHERE DATE_SUB(CURDATE(), INTERVAL o.age_days DAY) BETWEEN ? AND ?', [$from, $to]);
    if (!$orders) {
        return [];
    }
    $ids = array_map(fn ($o) => (int)$o['id'], $orders);
    $in = placeholders(count($ids));
    $attrs = [];
    $q = $pdo->prepare("SELECT order_id, label, name, value, options, prices, price FROM order_attr
        WHERE order_id IN ($in) ORDER BY order_id, sort");
    $q->execute($ids);
    foreach ($q->fetchAll() as $a) {
        $attrs[$a['order_id']][] = [
            'label' => $a['label'], 'name' => $a['name'], 'value' => $a['value'], 'price' => $a['price'],
            'list' => $a['options'] === '' ? [] : explode(';', $a['options']),
            'plist' => $a['prices'] === '' ? [] : explode(';', $a['prices']),
        ];
    }
    $items = [];
    $q = $pdo->prepare("SELECT order_id, kind, name, spec, width, height, count, unit, color FROM order_item
        WHERE order_id IN ($in) ORDER BY order_id, id");
    $q->execute($ids);
    foreach ($q->fetchAll() as $i) {
        $o = &$items[$i['order_id']];
        if ($i['kind'] === 'bom') {
            $o['boms'][] = ['name' => $i['name'], 'size' => $i['spec'], 'color' => $i['color'],
                'count' => $i['count'], 'unit' => $i['unit']];
        } elseif ($i['kind'] === 'glass') {
            $o['glasses'][] = ['name' => $i['name'], 'width' => $i['width'], 'height' => $i['height'],
                'count' => $i['count'], 'unit' => $i['unit'], 'color' => $i['color']];
        } else {
            $o['addons'][] = ['name' => $i['name'], 'count' => $i['count'], 'unit' => $i['unit'], 'color' => $i['color']];
        }
        unset($o);
    }
    $records = [];
    foreach ($orders as $o) {
        $id = (int)$o['id'];
        $outitem = $items[$id] ?? [];
        $outitem += ['boms' => [], 'glasses' => [], 'addons' => []];
        // One label per frame and one per sash: a template named after the
        // tag (框标签) prints an order that often.
        $outitem['tags'] = [['tag_name' => '框', 'quantity' => (int)$o['count']],
            ['tag_name' => '扇', 'quantity' => 2 * (int)$o['count']]];
        $outitem['moneys'] = [['name' => $o['product_name'], 'price' => $o['price'], 'quantity' => $o['area'],
            'money' => $o['money'], 'discount' => '1']];
        // The workshop's code of an order's (only) item: order code and item
        // number, as its barcode carries them (S1001-1 -> S10010001).
        $records[] = [
            'id' => (string)$id,
            'order_code' => $o['order_code'] . '-1',
            'sub_code' => '1',
            'group_sub_code' => $o['order_code'] . '-1',
            'customer_id' => $o['customer_id'],
            'product_name' => $o['product_name'],
            'photo_id' => (string)$id,
            'color' => $o['color'],
            'project_addr' => $o['project_addr'],
            'width' => $o['width'],
            'height' => $o['height'],
            'count' => $o['count'],
            'price' => $o['price'],
            'area' => $o['area'],
            'money' => $o['money'],
            'money_sum' => $o['money'],
            'work_note' => $o['work_note'],
            'customer_note' => $o['customer_note'],
            'order_time' => $o['order_date'],
            'status' => $o['status'],
            'attrs' => $attrs[$id] ?? [],
            'outitem' => $outitem,
        ];
    }
    return $records;
}

function route_tivolen(PDO $pdo, string $cmd): void
{
    switch ($cmd) {
    case 'load_order_header':
        reply_json(TIVOLEN_HEADER);
        return;

    case 'load_order':
        $from = arg('from');
        $to = arg('to');
        if (!is_day($from) || !is_day($to)) {
            reply_status(400, 'bad dates');
            return;
        }
        reply_json(tivolen_orders($pdo, $from, $to));
        return;

    case 'load_quick_note':
        reply_json($pdo->query('SELECT content FROM quick_note ORDER BY id')->fetchAll());
        return;

    case 'save_priority':
        $data = posted_json();
        if ($data === null || !is_array($data['rows'] ?? null)) {
            reply_text('no');
            return;
        }
        $q = $pdo->prepare('UPDATE orders SET priority = ? WHERE id = ?');
        $pdo->beginTransaction();
        foreach ($data['rows'] as $row) {
            if (is_array($row) && ctype_digit((string)($row['id'] ?? '')) && is_int($row['priority'] ?? null)) {
                $q->execute([$row['priority'], (int)$row['id']]);
            }
        }
        $pdo->commit();
        reply_text('yes');
        return;

    case 'load_report_config':
        reply_json(report_config($pdo, TIVOLEN_KEY));
        return;

    case 'save_report_log':
        $uid = arg('uid');
        $ids = id_list(arg('ids'));
        $name = arg('name');
        if (!is_plain_id($uid) || !$ids || !is_file_name($name)) {
            reply_text('no');
            return;
        }
        log_print($pdo, TIVOLEN_KEY, $uid, $ids, $name);
        reply_text('yes');
        return;
    }
    if (!template_command($pdo, $cmd)) {
        reply_status(400, 'unknown command');
    }
}
