class Node { Node@ next; int v; Node(int v) { this.v = v; } }
funcdef void CB(Node@);
void visit(Node@ n, CB@ cb) { while (n !is null) { cb(n); @n = n.next; } }
void main()
{
    Node@ head = Node(1);
    @head.next = Node(2);
    Node@ same = head;
    if (same is head) visit(head, function(n) { n.v++; });
    array<Node@> list;
    list.insertLast(head);
    list.sortAsc();
    weakref<Node> w(head);
    int[] old = {1, 2};
    const Node@ c = head;
    string s = 'single' + """triple
quoted""";
    s[0] = 'S'[0];
    uint len = s.length();
    float f = float(len) / 2.0f;
    int8 i8 = -1; uint16 u16 = 65535; uint64 u64 = 0xFFFFFFFFFFFFFFFF;
    double d = double(u64) * -f;
}
