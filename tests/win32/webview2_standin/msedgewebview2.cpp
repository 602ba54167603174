// Stands for the runtime's browser executable: the runtime search only looks for the file.
int main() { return 0; }
