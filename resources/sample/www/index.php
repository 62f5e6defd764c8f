<?php
// The sample site of the Talvern suite: a small order application that the
// desktop programs print and mark photos from. Every request comes here:
//   (no route)           the start page
//   r=appPrint           Casora's print window
//   r=AppMarkPhoto       Casora's photo marking window
//   r=tivolen            Tivolen, the workshop order list
//   photo/2/...          order photos (rewritten to r=photo)

declare(strict_types=1);

require __DIR__ . '/src/lib/util.php';
require __DIR__ . '/src/lib/db.php';
require __DIR__ . '/src/lib/orders.php';
require __DIR__ . '/src/lib/templates.php';
require __DIR__ . '/src/routes/print.php';
require __DIR__ . '/src/routes/photo.php';
require __DIR__ . '/src/routes/tivolen.php';
require __DIR__ . '/src/routes/page.php';

// Commands that only read. Every other command changes something (or, as
// load_report_config, hands out the report account) and is refused when a
// page of another site asks for it. The programs send the template
// commands as GET requests, so the method alone cannot tell.
const READ_ONLY_COMMANDS = [
    'load_report_names', 'download_tpl',
    'load_extra_photo_catelog', 'load_all_photo', 'load_script_pins', 'load_all_vars',
    'load_test_values', 'load_print_conditions',
    'load_order_header', 'load_order', 'load_quick_note',
];

if (arg('cmd') !== '' && !in_array(arg('cmd'), READ_ONLY_COMMANDS, true) && !from_own_site()) {
    reply_status(403, 'refused: the request comes from another site');
    exit;
}

try {
    $pdo = db();
    switch (strtolower(arg('r'))) {
    case '':
        start_page($pdo);
        break;
    case 'appprint':
        route_print($pdo, arg('cmd'));
        break;
    case 'appmarkphoto':
        route_photo($pdo, arg('cmd'));
        break;
    case 'tivolen':
        route_tivolen($pdo, arg('cmd'));
        break;
    case 'photo':
        serve_photo($pdo, arg('f'));
        break;
    default:
        reply_status(404, 'unknown route');
    }
} catch (Throwable $e) {
    if (isset($pdo) && $pdo->inTransaction()) {
        $pdo->rollBack();
    }
    error_log('sample site: ' . get_class($e) . ': ' . $e->getMessage());
    if (!headers_sent()) {
        reply_status(500, '示例网站出错: ' . ($e instanceof SampleError ? $e->getMessage() : '数据库错误'));
    }
}
