<!-- BEGIN {GH.Detail1.customer} -->
$D{x,y}
<!-- END -->
