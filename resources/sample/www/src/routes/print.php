<?php
// Commands of Casora's print window (route appPrint): the configuration of a
// print (database account of the templates and template names, after the
// selected orders were copied into the user's print table), the print log,
// and the template commands.

declare(strict_types=1);

// The configuration reply: the account the templates read the database
// with (read-only) and the template names of the category.
function report_config(PDO $pdo, string $appKey): array
{
    $c = sample_config();
    return [
        'db' => [
            'host' => $c->host,
            'dbname' => $c->dbname,
            'dbusername' => $c->reportUser,
            'dbpassword' => $c->reportPassword,
            'dbport' => (string)$c->port,
        ],
        'names' => template_names($pdo, $appKey, true),
    ];
}

function log_print(PDO $pdo, string $appKey, string $uid, array $ids, string $name): void
{
    $q = $pdo->prepare('INSERT INTO print_log (app_key, uid, ids, name) VALUES (?, ?, ?, ?)');
    $q->execute([$appKey, $uid, implode(',', $ids), $name]);
}

function route_print(PDO $pdo, string $cmd): void
{
    switch ($cmd) {
    case 'load_report_config':
        $appKey = arg('app_key');
        $uid = arg('uid');
        $ids = arg('ids');
        if (!is_plain_id($appKey) || !is_plain_id($uid) || strlen($uid) > 40) {
            reply_status(400, 'bad app_key or uid');
            return;
        }
        // An address in place of the ids asks for a callback, not for rows.
        if (strncmp($ids, 'http://', 7) !== 0) {
            fill_print_rows($pdo, $uid, id_list($ids));
        }
        reply_json(report_config($pdo, $appKey));
        return;

    case 'save_print_log':
        $appKey = arg('app_key');
        $uid = arg('uid');
        $ids = id_list(arg('ids'));
        $name = arg('name');
        if (!is_plain_id($appKey) || !is_plain_id($uid) || !$ids || !is_file_name($name)) {
            reply_text('no');
            return;
        }
        log_print($pdo, $appKey, $uid, $ids, $name);
        reply_text('yes');
        return;
    }
    if (!template_command($pdo, $cmd)) {
        reply_status(400, 'unknown command');
    }
}
