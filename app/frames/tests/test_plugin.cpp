// A stand-in for the figures plug-in: counts its calls in the object it is handed.
extern "C" __attribute__((visibility("default"))) void ShowForm(void* application) {
    if (application)
        ++*static_cast<int*>(application);
}
