<?php
// Commands of the photo marking window (route AppMarkPhoto) and the photo
// area photo/2/... that the desktop programs fetch images from.
//
// An order's main photo is given the order's id as its record id; marks on
// it are stored with photo id 0 and reported with photo id -1.

declare(strict_types=1);

const PHOTO_ALL = '全部';

// The type of an image body, or null when it is none that the programs read.
function image_mime(string $body): ?string
{
    $info = @getimagesizefromstring($body);
    if (!is_array($info)) {
        return null;
    }
    $mime = (string)($info['mime'] ?? '');
    return in_array($mime, ['image/png', 'image/jpeg', 'image/gif', 'image/bmp', 'image/x-ms-bmp'], true)
        ? $mime : null;
}

function extension_of(string $mime): string
{
    return ['image/png' => 'png', 'image/jpeg' => 'jpg', 'image/gif' => 'gif'][$mime] ?? 'bmp';
}

function photo_extra_record(array $row): array
{
    $file = 'extra/' . $row['id'] . '.' . extension_of($row['mime']);
    return [
        'id' => (string)$row['id'],
        'name' => $row['name'],
        'thumb_url' => $file,
        'file_url' => $file,
        'priority' => (float)$row['priority'],
    ];
}

// The photo area: "main/<order id>.<ext>" or "extra/<photo id>.<ext>".
function serve_photo(PDO $pdo, string $file): void
{
    if (preg_match('#^(main|extra)/([0-9]{1,9})\.(png|jpg|gif|bmp)$#D', $file, $m) !== 1) {
        reply_status(404, 'no such photo');
        return;
    }
    $q = $m[1] === 'main'
        ? $pdo->prepare("SELECT mime, body FROM photo WHERE kind = 'main' AND order_id = ? ORDER BY id LIMIT 1")
        : $pdo->prepare("SELECT mime, body FROM photo WHERE kind = 'extra' AND id = ?");
    $q->execute([(int)$m[2]]);
    $row = $q->fetch();
    if ($row === false) {
        reply_status(404, 'no such photo');
        return;
    }
    header('Content-Type: ' . $row['mime']);
    echo $row['body'];
}

function order_exists(PDO $pdo, string $pid): bool
{
    if (!ctype_digit($pid)) {
        return false;
    }
    $q = $pdo->prepare('SELECT 1 FROM orders WHERE id = ?');
    $q->execute([(int)$pid]);
    return $q->fetchColumn() !== false;
}

function extra_photo_of(PDO $pdo, string $pid, string $photoId): bool
{
    if (!ctype_digit($pid) || !ctype_digit($photoId)) {
        return false;
    }
    $q = $pdo->prepare("SELECT 1 FROM photo WHERE kind = 'extra' AND order_id = ? AND id = ?");
    $q->execute([(int)$pid, (int)$photoId]);
    return $q->fetchColumn() !== false;
}

// The values a mark shows for an order: its size, count and parts.
function test_values(array $order): array
{
    $w = (int)$order['width'];
    $h = (int)$order['height'];
    return [
        '宽' => $w, '高' => $h, '数量' => (int)$order['count'], '面积' => (float)$order['area'],
        '外框宽' => $w, '外框高' => $h, '中梃高' => $h - 60,
        '玻璃宽' => intdiv($w, 2) - 70, '玻璃高' => $h - 140,
        '宽度取整' => (int)(round($w / 10) * 10), '高度取整' => (int)(round($h / 10) * 10),
    ];
}

function route_photo(PDO $pdo, string $cmd): void
{
    $pid = arg('pid');
    switch ($cmd) {
    case 'load_extra_photo_catelog':
        $names = $pdo->query('SELECT name FROM photo_catalog ORDER BY id')->fetchAll();
        reply_json(array_map(fn ($r) => ['name' => $r['name']], $names));
        return;

    case 'add_catlog_name':
        $q = $pdo->prepare('INSERT IGNORE INTO photo_catalog (name) VALUES (?)');
        $added = 0;
        foreach (explode(',', arg('names')) as $name) {
            $name = trim($name);
            if ($name !== '' && $name !== PHOTO_ALL && mb_strlen_utf8($name) <= 60) {
                $q->execute([$name]);
                ++$added;
            }
        }
        reply_text($added > 0 ? 'yes' : 'no');
        return;

    case 'load_all_photo':
        if (!order_exists($pdo, $pid)) {
            reply_json(['photos' => new stdClass(), 'extra_photos' => []]);
            return;
        }
        $main = $pdo->prepare("SELECT mime, name FROM photo WHERE kind = 'main' AND order_id = ? ORDER BY id LIMIT 1");
        $main->execute([(int)$pid]);
        $m = $main->fetch();
        $photos = $m === false ? new stdClass()
            : ['id' => $pid, 'name' => $m['name'], 'file_url' => 'main/' . $pid . '.' . extension_of($m['mime'])];
        $catalog = arg('name');
        $sql = "SELECT id, name, mime, priority FROM photo WHERE kind = 'extra' AND order_id = ?";
        $params = [(int)$pid];
        if ($catalog !== '' && $catalog !== PHOTO_ALL) {
            $sql .= ' AND catalog = ?';
            $params[] = $catalog;
        }
        $extra = $pdo->prepare($sql . ' ORDER BY priority, id');
        $extra->execute($params);
        reply_json(['photos' => $photos, 'extra_photos' => array_map('photo_extra_record', $extra->fetchAll())]);
        return;

    case 'add_extra_photo':
        $body = uploaded_file();
        $mime = $body === null ? null : image_mime($body);
        $name = arg('name');
        if (!order_exists($pdo, $pid) || $mime === null || !is_file_name($name)) {
            reply_text('no');
            return;
        }
        $q = $pdo->prepare("INSERT INTO photo (order_id, kind, catalog, name, priority, mime, body)
            VALUES (?, 'extra', ?, ?, ?, ?, ?)");
        $q->execute([(int)$pid, arg('catlog_name') === PHOTO_ALL ? '' : arg('catlog_name'), $name,
            (float)arg('priority'), $mime, $body]);
        reply_text((string)$pdo->lastInsertId());
        return;

    case 'del_extra_photo':
        $id = arg('extra_id');
        if (!extra_photo_of($pdo, $pid, $id)) {
            reply_text('no');
            return;
        }
        $pdo->prepare('DELETE FROM script_pin WHERE photo_id = ?')->execute([(int)$id]);
        $pdo->prepare("DELETE FROM photo WHERE kind = 'extra' AND id = ?")->execute([(int)$id]);
        reply_text('yes');
        return;

    case 'rename_photo':
        $name = arg('name');
        $q = $pdo->prepare("UPDATE photo SET name = ? WHERE kind = 'extra' AND id = ?");
        if (!ctype_digit(arg('id')) || !is_file_name($name)) {
            reply_text('no');
            return;
        }
        $q->execute([$name, (int)arg('id')]);
        reply_text($q->rowCount() > 0 ? 'yes' : 'no');
        return;

    case 'remove_photo_catlog':
        $q = $pdo->prepare("UPDATE photo SET catalog = ? WHERE kind = 'extra' AND order_id = ? AND id = ?");
        if (!extra_photo_of($pdo, $pid, arg('id'))) {
            reply_text('no');
            return;
        }
        $q->execute([arg('name') === PHOTO_ALL ? '' : arg('name'), (int)$pid, (int)arg('id')]);
        reply_text('yes');
        return;

    case 'load_script_pins':
        $photoId = arg('photo_id');
        if (!ctype_digit($photoId)) {
            reply_json([]);
            return;
        }
        $main = arg('base') === '1';
        $q = $main
            ? $pdo->prepare('SELECT id, pkey, pos FROM script_pin WHERE order_id = ? AND photo_id = 0 ORDER BY id')
            : $pdo->prepare('SELECT id, pkey, pos FROM script_pin WHERE photo_id = ? ORDER BY id');
        $q->execute([(int)$photoId]);
        $pins = [];
        foreach ($q->fetchAll() as $row) {
            $pins[] = ['id' => (string)$row['id'], 'photo_id' => $main ? '-1' : $photoId,
                'key' => $row['pkey'], 'pos' => $row['pos']];
        }
        reply_json($pins);
        return;

    case 'add_script_pin':
        $photoId = arg('photo_id');
        $key = trim(arg('key'));
        $pos = arg('pos');
        $valid = order_exists($pdo, $pid) && ($photoId === '0' || extra_photo_of($pdo, $pid, $photoId))
            && $key !== '' && mb_strlen_utf8($key) <= 60
            && preg_match('/^-?[0-9]+(\.[0-9]+)?(,-?[0-9]+(\.[0-9]+)?){3}$/D', $pos) === 1;
        if (!$valid) {
            reply_text('无效的标注');
            return;
        }
        $q = $pdo->prepare('INSERT INTO script_pin (order_id, photo_id, pkey, pos) VALUES (?, ?, ?, ?)');
        $q->execute([(int)$pid, (int)$photoId, $key, $pos]);
        reply_text((string)$pdo->lastInsertId());
        return;

    case 'delete_script_pin':
        $q = $pdo->prepare('DELETE FROM script_pin WHERE id = ?');
        $q->execute([ctype_digit(arg('id')) ? (int)arg('id') : 0]);
        reply_text($q->rowCount() > 0 ? 'yes' : '没有这个标注');
        return;

    case 'load_all_vars':
        $vars = [];
        foreach ($pdo->query('SELECT grp, name FROM script_var ORDER BY id')->fetchAll() as $row) {
            $member = $row['grp'] === 'format_rule' ? 'label' : 'name';
            $vars[$row['grp']][] = [$member => $row['name']];
        }
        reply_json((object)$vars);
        return;

    case 'load_test_values':
        $rows = ctype_digit($pid) ? order_rows($pdo, 'WHERE o.id = ?', [(int)$pid]) : [];
        reply_json($rows ? test_values($rows[0]) : new stdClass());
        return;

    case 'load_print_conditions':
        $q = $pdo->prepare("SELECT print_condition FROM photo WHERE kind = 'extra' AND id = ?");
        $q->execute([ctype_digit(arg('id')) ? (int)arg('id') : 0]);
        $text = $q->fetchColumn();
        reply_text($text === false ? '' : (string)$text);
        return;

    case 'save_print_condition':
        $data = posted_json();
        $condition = $data['condition'] ?? null;
        if (!is_string($condition) || mb_strlen_utf8($condition) > 400 || !ctype_digit($pid)) {
            reply_text('无效的条件');
            return;
        }
        $q = $pdo->prepare("UPDATE photo SET print_condition = ? WHERE kind = 'extra' AND id = ?");
        $q->execute([$condition, (int)$pid]);
        $exists = $pdo->prepare("SELECT 1 FROM photo WHERE kind = 'extra' AND id = ?");
        $exists->execute([(int)$pid]);
        reply_text($exists->fetchColumn() !== false ? 'yes' : '没有这张图片');
        return;
    }
    reply_status(400, 'unknown command');
}

// Characters of a UTF-8 text (the site does without the mbstring extension).
function mb_strlen_utf8(string $text): int
{
    return preg_match_all('/./us', $text);
}
