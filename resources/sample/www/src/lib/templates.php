<?php
// Report templates of the print window's categories (app keys): their
// names, order, copies, renames, moves, uploads and downloads. Casora's
// print window and Tivolen's send the same commands.

declare(strict_types=1);

function template_names(PDO $pdo, string $appKey, bool $withForce): array
{
    $q = $pdo->prepare('SELECT name, force_flag FROM report_template WHERE app_key = ? ORDER BY sort, id');
    $q->execute([$appKey]);
    $names = [];
    foreach ($q->fetchAll() as $row) {
        $names[] = $withForce ? ['name' => $row['name'], 'force' => $row['force_flag']] : ['name' => $row['name']];
    }
    return $names;
}

function template_exists(PDO $pdo, string $appKey, string $name): bool
{
    $q = $pdo->prepare('SELECT 1 FROM report_template WHERE app_key = ? AND name = ?');
    $q->execute([$appKey, $name]);
    return $q->fetchColumn() !== false;
}

// A report definition: an XML text whose root element is XReport (before
// it only a declaration, comments and white space).
function is_report_definition(string $body): bool
{
    return $body !== '' && strlen($body) <= 8 * 1024 * 1024 && preg_match('//u', $body) === 1
        && preg_match('/^(\xEF\xBB\xBF)?\s*(<\?xml[^>]*\?>)?(\s*<!--.*?-->)*\s*<XReport[\s>\/]/s', $body) === 1;
}

function is_duplicate(PDOException $e): bool
{
    return (int)($e->errorInfo[1] ?? 0) === 1062;
}

// Runs a template command; false when `$cmd` is not one.
function template_command(PDO $pdo, string $cmd): bool
{
    $key = arg('app_key');
    if (in_array($cmd, ['load_report_names', 'sort_report_name', 'copy_tpl', 'del_tpl', 'rename_tpl',
            'upload_tpl', 'download_tpl'], true) && ($key === '' || !is_plain_id($key))) {
        reply_status(400, 'no app_key');
        return true;
    }
    switch ($cmd) {
    case 'load_report_names':
        reply_json(['names' => template_names($pdo, $key, false)]);
        return true;

    case 'sort_report_name':
        $data = posted_json();
        if ($data === null || !is_array($data['filenames'] ?? null)) {
            reply_text('no');
            return true;
        }
        $q = $pdo->prepare('UPDATE report_template SET sort = ? WHERE app_key = ? AND name = ?');
        $pdo->beginTransaction();
        foreach ($data['filenames'] as $entry) {
            if (!is_array($entry) || count($entry) !== 1) {
                continue;
            }
            $position = (string)array_key_first($entry);
            $name = $entry[$position];
            if (ctype_digit($position) && is_string($name)) {
                $q->execute([(int)$position, $key, $name]);
            }
        }
        $pdo->commit();
        reply_text('yes');
        return true;

    case 'move_tpl':
        $from = arg('from_key');
        $to = arg('to_key');
        $name = arg('name');
        if ($from === '' || $to === '' || !is_plain_id($from) || !is_plain_id($to) || !is_file_name($name)) {
            reply_text('no');
            return true;
        }
        try {
            $q = $pdo->prepare('UPDATE report_template SET app_key = ? WHERE app_key = ? AND name = ?');
            $q->execute([$to, $from, $name]);
            reply_text($q->rowCount() === 1 ? 'yes' : 'no');
        } catch (PDOException $e) {
            if (!is_duplicate($e)) {
                throw $e;
            }
            reply_text('no');
        }
        return true;

    case 'copy_tpl':
        $from = arg('from');
        $to = arg('to');
        if (!is_file_name($from) || !is_file_name($to)) {
            reply_text('');
            return true;
        }
        if (!template_exists($pdo, $key, $from)) {
            reply_text('nofile');
            return true;
        }
        try {
            $q = $pdo->prepare('INSERT INTO report_template (app_key, name, sort, force_flag, body)
                SELECT app_key, ?, sort, force_flag, body FROM report_template WHERE app_key = ? AND name = ?');
            $q->execute([$to, $key, $from]);
            reply_text('yes');
        } catch (PDOException $e) {
            if (!is_duplicate($e)) {
                throw $e;
            }
            reply_text('');
        }
        return true;

    case 'del_tpl':
        $q = $pdo->prepare('DELETE FROM report_template WHERE app_key = ? AND name = ?');
        $q->execute([$key, arg('name')]);
        reply_text($q->rowCount() > 0 ? 'yes' : '没有这个模板');
        return true;

    case 'rename_tpl':
        $old = arg('old');
        $new = arg('new');
        if (!is_file_name($new)) {
            reply_text('invalid name');
            return true;
        }
        if (!template_exists($pdo, $key, $old)) {
            reply_text('nofile');
            return true;
        }
        try {
            $q = $pdo->prepare('UPDATE report_template SET name = ?, updated_at = NOW() WHERE app_key = ? AND name = ?');
            $q->execute([$new, $key, $old]);
            reply_text('yes');
        } catch (PDOException $e) {
            if (!is_duplicate($e)) {
                throw $e;
            }
            reply_text('exists');
        }
        return true;

    case 'upload_tpl':
        $name = arg('name');
        $body = uploaded_file();
        if (!is_file_name($name) || $body === null || !is_report_definition($body)) {
            reply_text('no');
            return true;
        }
        $last = $pdo->prepare('SELECT COALESCE(MAX(sort) + 1, 0) FROM report_template WHERE app_key = ?');
        $last->execute([$key]);
        $q = $pdo->prepare('INSERT INTO report_template (app_key, name, sort, body) VALUES (?, ?, ?, ?)
            ON DUPLICATE KEY UPDATE body = VALUES(body), updated_at = NOW()');
        $q->execute([$key, $name, (int)$last->fetchColumn(), $body]);
        reply_text('yes');
        return true;

    case 'download_tpl':
        $q = $pdo->prepare('SELECT body FROM report_template WHERE app_key = ? AND name = ?');
        $q->execute([$key, arg('name')]);
        $body = $q->fetchColumn();
        if ($body === false) {
            reply_status(404, 'nofile');
            return true;
        }
        header('Content-Type: application/xml');
        echo $body;
        return true;
    }
    return false;
}
