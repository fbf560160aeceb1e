// The `jx` command-line tool.
int main() { return 0; }
