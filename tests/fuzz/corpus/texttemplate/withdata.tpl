<!-- BEGIN {GH.Detail1.customer} -->
$D{orders.customer} ($D{orders.rowCount()})
<!-- END -->
<!-- BEGIN {D.Detail1} -->
$D{MLTXT(orders.item)};$D{orders.qty};$D{LEFT(orders.item,2)}
<!-- END -->
<!-- BEGIN {RF} -->
$V{total} $V{date} $V{currentrow}
<!-- END -->
<!-- DATA -->
customer;item;qty
Acme;bolt;3
Acme;two
lines;4
Zeta;hinge;2
;;
