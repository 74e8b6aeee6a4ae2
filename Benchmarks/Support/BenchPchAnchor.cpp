// The benchmark programs' precompiled header is compiled with this program.
int main()
{
    return 0;
}
