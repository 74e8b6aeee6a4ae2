loc
 {}
l=ou