<?php
// Request values and replies of the sample site.
//
// Values from a request reach SQL only as bound parameters. Where a value
// must become part of a name (a table of one user), it has to be a plain id:
// letters, digits, "_" and "-".

declare(strict_types=1);

// A failure whose text may be shown to the user.
final class SampleError extends RuntimeException
{
}

// A query value as text ('' when absent or not a single text).
function arg(string $name): string
{
    $v = $_GET[$name] ?? '';
    return is_string($v) ? $v : '';
}

// A value of the form body (application/x-www-form-urlencoded).
function form(string $name): string
{
    $v = $_POST[$name] ?? '';
    return is_string($v) ? $v : '';
}

function is_plain_id(string $v): bool
{
    return preg_match('/^[A-Za-z0-9_-]*$/D', $v) === 1;
}

// The numeric ids of a list such as "3,4,5"; other entries are dropped.
function id_list(string $text): array
{
    $ids = [];
    foreach (explode(',', $text) as $part) {
        $part = trim($part);
        if (preg_match('/^[0-9]{1,9}$/D', $part) === 1) {
            $ids[] = (int)$part;
        }
    }
    return array_values(array_unique($ids));
}

// "?, ?, ?" for an IN list of that many values.
function placeholders(int $count): string
{
    return implode(', ', array_fill(0, $count, '?'));
}

// A template or photo name as the desktop programs keep it: a file name of
// its own, without folders.
function is_file_name(string $name): bool
{
    return $name !== '' && strlen($name) <= 120 && $name !== '.' && $name !== '..'
        && strpbrk($name, "/\\\0") === false && preg_match('//u', $name) === 1;
}

function reply_json($value): void
{
    header('Content-Type: application/json; charset=utf-8');
    echo json_encode($value, JSON_UNESCAPED_UNICODE | JSON_UNESCAPED_SLASHES);
}

function reply_text(string $text): void
{
    header('Content-Type: text/plain; charset=utf-8');
    echo $text;
}

function reply_status(int $status, string $text): void
{
    http_response_code($status);
    reply_text($text);
}

// The uploaded file of a desktop program's upload form (field "sfile").
function uploaded_file(): ?string
{
    $file = $_FILES['sfile'] ?? null;
    if (!is_array($file) || ($file['error'] ?? UPLOAD_ERR_NO_FILE) !== UPLOAD_ERR_OK
        || !is_uploaded_file($file['tmp_name'])) {
        return null;
    }
    $body = file_get_contents($file['tmp_name']);
    return $body === false ? null : $body;
}

// The JSON object in the form value "data" of a POST.
function posted_json(): ?array
{
    $data = json_decode(form('data'), true);
    return is_array($data) ? $data : null;
}

// The site is reached by the loopback names it is laid out for, on its one
// port; the web server refuses every other Host before PHP runs. Its own
// origins are those names with the port of the request's Host.
function is_own_origin(string $url): bool
{
    $parts = parse_url($url);
    if (!is_array($parts) || strtolower($parts['scheme'] ?? '') !== 'http' || !isset($parts['host'])) {
        return false;
    }
    $host = strtolower($parts['host']);
    $port = (int)($parts['port'] ?? 80);
    $ownPort = preg_match('/:([0-9]{1,5})$/D', (string)($_SERVER['HTTP_HOST'] ?? ''), $m) === 1 ? (int)$m[1] : 80;
    return in_array($host, ['127.0.0.1', 'localhost', '[::1]'], true) && $port === $ownPort;
}

// Whether a request may change something: the desktop programs send no
// Origin, Referer or Sec-Fetch-Site; a browser does, and they must name
// this site (a page of another site, even one that hides its Referer, is
// told apart by Sec-Fetch-Site).
function from_own_site(): bool
{
    $fetchSite = strtolower((string)($_SERVER['HTTP_SEC_FETCH_SITE'] ?? ''));
    if ($fetchSite !== '' && $fetchSite !== 'same-origin' && $fetchSite !== 'none') {
        return false;
    }
    foreach (['HTTP_ORIGIN', 'HTTP_REFERER'] as $header) {
        $value = (string)($_SERVER[$header] ?? '');
        if ($value !== '' && !is_own_origin($value)) {
            return false;
        }
    }
    return true;
}

function h(string $text): string
{
    return htmlspecialchars($text, ENT_QUOTES | ENT_SUBSTITUTE, 'UTF-8');
}
