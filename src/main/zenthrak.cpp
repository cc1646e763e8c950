// Window entry.
int main() { return 0; }
