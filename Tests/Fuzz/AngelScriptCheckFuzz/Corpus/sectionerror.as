int a = 1;
//--section
int b = a +;
