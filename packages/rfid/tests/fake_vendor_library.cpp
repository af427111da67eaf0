// A stand-in for the card reader's vendor library: the seven calls, each answering success
// and no card, so that tests can tell whether the component loaded a library at all.

extern "C" {

__attribute__((visibility("default"))) int rf_init_com(int, int)
{
    return 0;
}
__attribute__((visibility("default"))) int rf_ClosePort()
{
    return 0;
}
__attribute__((visibility("default"))) int rf_request(int, unsigned char, unsigned short*)
{
    return 1;
}
__attribute__((visibility("default"))) int rf_anticoll(int, unsigned char, unsigned char*, unsigned char* len)
{
    *len = 0;
    return 1;
}
__attribute__((visibility("default"))) int rf_select(int, unsigned char*, unsigned char, unsigned char*)
{
    return 1;
}
__attribute__((visibility("default"))) int rf_beep(int, int)
{
    return 0;
}
__attribute__((visibility("default"))) int rf_light(int, int)
{
    return 0;
}
}
