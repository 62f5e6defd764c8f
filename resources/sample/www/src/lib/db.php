<?php
// The sample database: connection, and its creation and filling on first use.
//
// Settings: src/config/_config.php (written by the desktop program that
// starts the local server stack: host, database port and name) and
// src/config/sample.ini (written when the sample folder is laid out: the
// accounts of the site and of the report templates). Passwords never leave
// these files but for the report account, which the print front end needs.

declare(strict_types=1);

const SAMPLE_SCHEMA_VERSION = '1';

final class SampleConfig
{
    public string $host = '127.0.0.1';
    public int $port = 3306;
    public string $dbname = '';
    public string $webUser = '';
    public string $webPassword = '';
    public string $reportUser = '';
    public string $reportPassword = '';
}

function sample_config(): SampleConfig
{
    static $config = null;
    if ($config !== null) {
        return $config;
    }
    $dir = __DIR__ . '/../config';
    $stack = @include $dir . '/_config.php';
    $accounts = @parse_ini_file($dir . '/sample.ini', false, INI_SCANNER_RAW);
    if (!is_array($stack) || !is_array($accounts)) {
        throw new SampleError('示例网站还没有配置 (src/config)');
    }
    $c = new SampleConfig();
    // The stack's host may come with a port or a path; the database of the
    // sample listens on this machine's loopback address.
    $host = preg_replace('#[:/].*$#s', '', (string)($stack['host'] ?? ''));
    $c->host = ($host === '' || $host === 'localhost') ? '127.0.0.1' : $host;
    $c->port = (int)($stack['dbport'] ?? 3306);
    $c->dbname = (string)($stack['dbname'] ?? '');
    $c->webUser = (string)($accounts['web_user'] ?? '');
    $c->webPassword = (string)($accounts['web_password'] ?? '');
    $c->reportUser = (string)($accounts['report_user'] ?? '');
    $c->reportPassword = (string)($accounts['report_password'] ?? '');
    // The database name becomes part of statements: a plain name only.
    if (preg_match('/^[A-Za-z0-9_]{1,64}$/D', $c->dbname) !== 1 || $c->port <= 0 || $c->port > 65535) {
        throw new SampleError('示例网站的数据库设置无效');
    }
    $config = $c;
    return $c;
}

// The connection to the sample database, created and filled on first use.
// The database server may still be starting: connecting is retried for a
// while.
function db(): PDO
{
    static $pdo = null;
    if ($pdo !== null) {
        return $pdo;
    }
    $c = sample_config();
    $dsn = sprintf('mysql:host=%s;port=%d;charset=utf8mb4', $c->host, $c->port);
    $options = [
        PDO::ATTR_ERRMODE => PDO::ERRMODE_EXCEPTION,
        PDO::ATTR_DEFAULT_FETCH_MODE => PDO::FETCH_ASSOC,
        PDO::ATTR_EMULATE_PREPARES => false,
        PDO::ATTR_STRINGIFY_FETCHES => true,
    ];
    $deadline = microtime(true) + 40;
    for (;;) {
        try {
            $pdo = new PDO($dsn, $c->webUser, $c->webPassword, $options);
            break;
        } catch (PDOException $e) {
            // 2002: no server listening (yet); 2006/2013: it went away while starting.
            $starting = in_array((int)($e->errorInfo[1] ?? $e->getCode()), [2002, 2006, 2013], true)
                || in_array((int)$e->getCode(), [2002, 2006, 2013], true);
            if (!$starting || microtime(true) > $deadline) {
                throw new SampleError('连接不上示例数据库');
            }
            usleep(250000);
        }
    }
    $pdo->exec('CREATE DATABASE IF NOT EXISTS `' . $c->dbname . '` CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci');
    $pdo->exec('USE `' . $c->dbname . '`');
    ensure_sample_data($pdo);
    return $pdo;
}

function schema_version(PDO $pdo): string
{
    try {
        $q = $pdo->query("SELECT value FROM sample_meta WHERE name = 'schema'");
        $v = $q->fetchColumn();
        return $v === false ? '' : (string)$v;
    } catch (PDOException $e) {
        return '';
    }
}

function ensure_sample_data(PDO $pdo): void
{
    if (schema_version($pdo) === SAMPLE_SCHEMA_VERSION) {
        return;
    }
    // Two first requests at once: one fills the database, the other waits.
    $lock = $pdo->query("SELECT GET_LOCK('talvern_sample_setup', 60)")->fetchColumn();
    if ((string)$lock !== '1') {
        throw new SampleError('示例数据库正在准备中，请稍后再试');
    }
    try {
        if (schema_version($pdo) !== SAMPLE_SCHEMA_VERSION) {
            require_once __DIR__ . '/fixtures.php';
            create_sample_schema($pdo);
            fill_sample_data($pdo);
            $pdo->prepare("REPLACE INTO sample_meta (name, value) VALUES ('schema', ?)")
                ->execute([SAMPLE_SCHEMA_VERSION]);
        }
    } finally {
        $pdo->query("SELECT RELEASE_LOCK('talvern_sample_setup')");
    }
}
