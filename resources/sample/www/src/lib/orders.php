<?php
// Orders of the sample database as the page, the print rows and Tivolen
// read them.

declare(strict_types=1);

// Orders with their customer, date, area and amount. `$where` is a fixed
// condition of this site's code with "?" placeholders for `$params`.
function order_rows(PDO $pdo, string $where = '', array $params = []): array
{
    $q = $pdo->prepare("SELECT o.id, o.order_code, o.customer_id, o.product_name, o.color, o.width, o.height,
            o.count, o.price, o.project_addr, o.customer_note, o.work_note, o.status,
            c.name AS customer, c.phone, c.address,
            DATE_SUB(CURDATE(), INTERVAL o.age_days DAY) AS order_date,
            ROUND(o.width * o.height / 1000000 * o.count, 2) AS area,
            ROUND(o.width * o.height / 1000000 * o.count * o.price, 2) AS money
        FROM orders o JOIN customer c ON c.id = o.customer_id
        $where
        ORDER BY o.priority, o.id");
    $q->execute($params);
    return $q->fetchAll();
}

// The rows of `$ids` in order_tmp_<uid>, the table the order templates read:
// one row per part of each order. The user id is a plain id (checked by the
// caller); the ids are bound.
function fill_print_rows(PDO $pdo, string $uid, array $ids): void
{
    $table = '`order_tmp_' . $uid . '`';
    $pdo->exec("CREATE TABLE IF NOT EXISTS $table LIKE order_tmp");
    $pdo->exec("DELETE FROM $table");
    if (!$ids) {
        return;
    }
    $q = $pdo->prepare("INSERT INTO $table (order_id, order_code, order_date, customer, phone, address,
            product_name, color, width, height, count, area, price, money, project_addr, customer_note,
            work_note, item_kind, item_name, item_spec, item_count, item_unit)
        SELECT o.id, o.order_code, DATE_SUB(CURDATE(), INTERVAL o.age_days DAY), c.name, c.phone, c.address,
            o.product_name, o.color, o.width, o.height, o.count,
            ROUND(o.width * o.height / 1000000 * o.count, 2), o.price,
            ROUND(o.width * o.height / 1000000 * o.count * o.price, 2),
            o.project_addr, o.customer_note, o.work_note,
            CASE i.kind WHEN 'bom' THEN '型材' WHEN 'glass' THEN '玻璃' ELSE '配件' END,
            i.name, i.spec, i.count, i.unit
        FROM orders o JOIN customer c ON c.id = o.customer_id JOIN order_item i ON i.order_id = o.id
        WHERE o.id IN (" . placeholders(count($ids)) . ")
        ORDER BY o.id, i.id");
    $q->execute($ids);
}
