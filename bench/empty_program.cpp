// The least a C++ program costs to start and end: the floor under raro-sim's relaunch.
int main()
{
    return 0;
}
