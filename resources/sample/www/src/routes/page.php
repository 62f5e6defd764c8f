<?php
// The start page: the sample's orders, with buttons that ask the desktop
// shell (its page bridge `vq`) to print an order, print a list of orders or
// mark an order's photos.

declare(strict_types=1);

// The user the sample's pages print as.
const SAMPLE_UID = '1';

function start_page(PDO $pdo): void
{
    $orders = order_rows($pdo);
    $log = $pdo->query('SELECT app_key, ids, name, printed_at FROM print_log ORDER BY id DESC LIMIT 5')->fetchAll();
    header('Content-Type: text/html; charset=utf-8');
    header('Cache-Control: no-store');
    ?>
<!DOCTYPE html>
<html lang="zh-CN">
<head>
<meta charset="utf-8">
<title>Talvern 示例订单</title>
<link rel="stylesheet" href="sample.css">
</head>
<body data-uid="<?= h(SAMPLE_UID) ?>">
<header>
  <h1>示例订单</h1>
  <p class="intro">这是 Talvern 的示例网站：订单来自本机的示例数据库。在 Casora 中，可以打印订单、打印订单汇总表、标注订单图片。</p>
  <p id="bridge-note" class="note">正在连接 Casora ……（在普通浏览器中打开本页时，打印和标注不可用。）</p>
  <div class="toolbar">
    <button type="button" id="print-list" class="list" disabled>打印订单汇总表</button>
    <span class="hint">汇总表包含下面选中的订单。</span>
  </div>
</header>
<table id="orders">
  <thead>
    <tr><th><input type="checkbox" id="all" checked title="全选"></th><th>订单号</th><th>日期</th><th>客户</th><th>产品</th>
        <th>颜色</th><th>尺寸 (mm)</th><th>数量</th><th>金额 (元)</th><th>状态</th><th></th></tr>
  </thead>
  <tbody>
<?php foreach ($orders as $o): ?>
    <tr data-id="<?= h($o['id']) ?>">
      <td><input type="checkbox" class="pick" value="<?= h($o['id']) ?>" checked></td>
      <td class="code"><?= h($o['order_code']) ?></td>
      <td><?= h($o['order_date']) ?></td>
      <td><?= h($o['customer']) ?></td>
      <td><?= h($o['product_name']) ?></td>
      <td><?= h($o['color']) ?></td>
      <td><?= h($o['width'] . ' × ' . $o['height']) ?></td>
      <td class="num"><?= h($o['count']) ?></td>
      <td class="num"><?= h($o['money']) ?></td>
      <td><?= h($o['status']) ?></td>
      <td class="actions">
        <button type="button" class="print" data-id="<?= h($o['id']) ?>" disabled>打印</button>
        <button type="button" class="photo" data-id="<?= h($o['id']) ?>" disabled>标注图片</button>
      </td>
    </tr>
<?php endforeach; ?>
  </tbody>
</table>
<section id="log">
  <h2>最近的打印</h2>
<?php if (!$log): ?>
  <p class="hint">还没有打印记录。</p>
<?php else: ?>
  <ul>
<?php foreach ($log as $entry): ?>
    <li><?= h($entry['printed_at']) ?> · <?= h($entry['name']) ?> · 订单 <?= h($entry['ids']) ?></li>
<?php endforeach; ?>
  </ul>
<?php endif; ?>
</section>
<script src="sample.js"></script>
</body>
</html>
<?php
}
