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
