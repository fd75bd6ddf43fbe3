// Stands in for an engine library of another version: it has the version
// query but not the functions the web view binds.
unsigned webkit_get_major_version(void)
{
    return 2;
}
