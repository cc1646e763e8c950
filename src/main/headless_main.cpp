// Headless entry.
int main() { return 0; }
