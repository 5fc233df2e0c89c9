// The splash window: its class, creation and window procedure, setup.bmp loaded
// (only the picture vouched for, when the digest slot is filled) and painted,
// and the window sized and centred on the screen.
#include "splash/splash_window.h"

#include "launcher/temp_folders.h"
#include "pack/pack_reader.h"
#include "platform/program_folder.h"
#include "platform/streams.h"
#include "vouch/carried_files.h"
#include "vouch/digest_slot.h"
#include "vouch/vouched_files.h"

const char SPLASH_CLASS_NAME[] = "ZoQatSetupWnd";

namespace {

// Record sizes the window system is told, as on 32-bit Windows.
const UINT WINDOW_CLASS_SIZE = 48;
const int BITMAP_RECORD_SIZE = 24;
#if defined(_WIN32) && !defined(_WIN64)
static_assert(sizeof(WNDCLASSEXA) == WINDOW_CLASS_SIZE, "WNDCLASSEXA is 48 bytes on 32-bit Windows");
static_assert(sizeof(BITMAP) == BITMAP_RECORD_SIZE, "BITMAP is 24 bytes on 32-bit Windows");
#endif

// The picture, loaded at the window's first message and kept until the
// process ends. Touched by the splash thread alone.
HBITMAP splashBitmap = nullptr;
int bitmapWidth = 0;
int bitmapHeight = 0;
// A picture the digest slot does not vouch for is not tried again.
int pictureRefused = 0;

// Tried at every message until a load succeeds. When it fails, the size
// query fails too and leaves the record as primed: the plain window's size.
void LoadPictureWhileMissing()
{
    if (splashBitmap != nullptr || pictureRefused) return;
    splashBitmap = LoadSplashBitmap(&pictureRefused);
    BITMAP picture = {};
    picture.bmWidth = PLAIN_SPLASH_WIDTH;
    picture.bmHeight = PLAIN_SPLASH_HEIGHT;
    GetObjectA(splashBitmap, BITMAP_RECORD_SIZE, &picture);
    bitmapWidth = picture.bmWidth;
    bitmapHeight = picture.bmHeight;
}

void OnCreate(HWND window)
{
    FitSplashWindow(window, bitmapWidth, bitmapHeight);
}

void OnDestroy()
{
    PostQuitMessage(0);
}

// One block copy of the whole picture to the window's top left corner,
// whatever the update region; without a picture the same area turns white.
void PaintSplash(HWND window)
{
    PAINTSTRUCT paint;
    HDC screen = BeginPaint(window, &paint);
    HDC memory = CreateCompatibleDC(screen);
    SelectObject(memory, splashBitmap);
    BitBlt(screen, 0, 0, bitmapWidth, bitmapHeight, memory, 0, 0, splashBitmap != nullptr ? SRCCOPY : WHITENESS);
    DeleteDC(memory);
    EndPaint(window, &paint);
}

}  // namespace

void RegisterSplashClass(HINSTANCE instance)
{
    WNDCLASSEXA windowClass;
    windowClass.cbSize = WINDOW_CLASS_SIZE;
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = SplashWindowProc;
    windowClass.cbClsExtra = 0;
    windowClass.cbWndExtra = 0;
    windowClass.hInstance = instance;
    windowClass.hIcon = nullptr;
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = nullptr;  // never erased: the picture covers the window
    windowClass.lpszMenuName = nullptr;
    windowClass.lpszClassName = SPLASH_CLASS_NAME;
    windowClass.hIconSm = nullptr;
    RegisterClassExA(&windowClass);
}

HWND CreateSplashWindow(HINSTANCE instance, int showCommand)
{
    HWND window = CreateWindowExA(0, SPLASH_CLASS_NAME, "", WS_POPUP, CW_USEDEFAULT, 0, CW_USEDEFAULT, 0, nullptr,
                                  nullptr, instance, nullptr);
    if (window == nullptr) return nullptr;
    ShowWindow(window, showCommand);
    UpdateWindow(window);
    return window;
}

LRESULT CALLBACK SplashWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    LoadPictureWhileMissing();
    switch (message) {
    case WM_CREATE: OnCreate(window); break;
    case WM_DESTROY: OnDestroy(); break;
    case WM_PAINT: PaintSplash(window); break;
    default: break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

HBITMAP LoadSplashBitmap(int* refused)
{
    *refused = 0;
    DigestSlot slot;
    ReadDigestSlot(&slot);
    if (!DigestSlotIsEmpty(slot) && DigestSlotFlags(slot) == DIGEST_SLOT_CARRIED) {
        // Tried once: the program's own file does not change meanwhile.
        *refused = 1;
        return LoadCarriedPicture(OpenOwnProgramHeld(), slot);
    }
    char path[PATH_BUFFER_SIZE];
    LocateSplashBitmap(path);
    if (path[0] == '\0') return nullptr;
    return LoadPictureFile(path, DigestSlotIsEmpty(slot) ? nullptr : slot.picture, refused);
}

HBITMAP LoadCarriedPicture(FILE* program, const DigestSlot& slot)
{
    if (program == nullptr) return nullptr;
    const CarriedParts parts = CarriedPartsOf(slot);
    HBITMAP picture = nullptr;
    char staging[PATH_BUFFER_SIZE] = "";
    HANDLE hold = parts.pictureLength > 0 ? MakeStagingFolder(staging) : nullptr;
    char staged[PATH_BUFFER_SIZE];
    if (staging[0] != '\0' && FormatPath(staged, sizeof staged, "%s%csetup.bmp", staging, PATH_SEPARATOR) &&
        CopyStoredEntry(staged, program, parts.pictureOffset, parts.pictureLength) == EXTRACT_COMPLETE) {
        int refused = 0;
        picture = LoadPictureFile(staged, slot.picture, &refused);
    }
    fclose(program);
    if (staging[0] != '\0') RemoveHeldTree(staging, hold);
    return picture;
}

HBITMAP LoadPictureFile(const char* path, const unsigned char* digest, int* refused)
{
    *refused = 0;
    if (digest == nullptr) return static_cast<HBITMAP>(LoadImageA(nullptr, path, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
    VouchOutcome vouched = VOUCH_UNREADABLE;
    FILE* held = OpenVouchedFile(path, digest, &vouched);
    // A picture that differs stays refused; a missing one may still come.
    *refused = vouched == VOUCH_DIFFERS;
    if (held == nullptr) return nullptr;
    HBITMAP picture = static_cast<HBITMAP>(LoadImageA(nullptr, path, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
    fclose(held);
    return picture;
}

void LocateSplashBitmap(char* buffer)
{
    FileBesideProgram(buffer, "setup.bmp");
}

void FitSplashWindow(HWND window, int width, int height)
{
    SetWindowPos(window, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOOWNERZORDER);
    CentreSplashWindow(window);
}

void CentreSplashWindow(HWND window)
{
    RECT desktop = {};
    RECT own = {};
    GetWindowRect(GetDesktopWindow(), &desktop);
    GetWindowRect(window, &own);
    POINT origin = SplashOrigin(desktop, own);
    SetWindowPos(window, nullptr, origin.x, origin.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER);
}

POINT SplashOrigin(const RECT& desktop, const RECT& window)
{
    LONG desktopWidth = desktop.right - desktop.left;
    LONG desktopHeight = desktop.bottom - desktop.top;
    LONG windowWidth = window.right - window.left;
    LONG windowHeight = window.bottom - window.top;
    POINT origin;
    origin.x = (desktopWidth - windowWidth) / 2;  // C++ division truncates toward zero
    origin.y = (desktopHeight - windowHeight) / 2;
    return origin;
}
