int helper() { return shared + 1; }
void main() { int x = helper(); }
//--section
int shared = 41;
//--section
#include "other.as"
class Door { int open() { return 1; } }
