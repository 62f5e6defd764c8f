ignored
<!-- BEGIN {DH} -->
== $P{title} ==
<!-- END -->
<!-- BEGIN {PH} -->
[page $V{pageno}]
<!-- END -->
<!-- BEGIN {RH} -->
start
<!-- END -->
<!-- BEGIN {GH.Detail1.customer} -->
$D{orders.customer}:
<!-- END -->
<!-- BEGIN {D.Detail1} -->
  $D{orders.item} x $D{orders.qty} $F{item} <% $D{orders.qty} * 2 %>
<!-- END -->
<!-- BEGIN {GF.Detail1.customer} -->
  = $V{subtotal}
<!-- END -->
<!-- BEGIN {RF} -->
total $V{total}
<!-- END -->
<!-- BEGIN {PF} -->
[end $V{pageno}]
<!-- END -->
<!-- BEGIN {DF} -->
== end ==
<!-- END -->
