/*
 * Declares the window, message and drawing part of the Win32 surface: opaque handle types,
 * message, style, position and raster-operation constants, the message, rectangle, paint, bitmap
 * and window-class records, and the calls that use them. Names and layouts follow Win32 so calling
 * code compiles unchanged on Linux, while window_system_standin.cpp defines the calls to do
 * nothing and report failure. It includes processes_standin.h for WORD, BYTE and the handle type
 * that the macros and records use.
 */
#pragma once
// The stand-in's windows, messages and drawing.
#include "platform/standin/processes_standin.h"
#include "platform/standin/win32_types.h"

// There is no window system: classes do not register, windows are never
// created, and calls on a window (always null here) do nothing and fail.

typedef struct StandinWindow* HWND;
// HDC, HMENU and HWND rest on different incomplete structs, so passing one where another is asked
// for is a compile error.
typedef struct StandinDrawing* HDC;
// HGDIOBJ, HBITMAP and HBRUSH share one struct, so a bitmap or brush passes to SelectObject with
// no cast.
typedef struct StandinGdiObject* HGDIOBJ;
typedef struct StandinGdiObject* HBITMAP;
typedef struct StandinGdiObject* HBRUSH;
// HICON and HCURSOR are one type, so LoadCursorA's result may fill hIcon as well as hCursor.
typedef struct StandinCursor* HICON;
typedef struct StandinCursor* HCURSOR;
typedef struct StandinMenu* HMENU;
typedef unsigned int UINT;
typedef int32_t LONG;
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
typedef uint16_t ATOM;
typedef LRESULT (*WNDPROC)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
typedef BOOL (*WNDENUMPROC)(HWND window, LPARAM parameter);

// Cuts the number to 16 bits through WORD and carries it as a pointer value: 32512 becomes the
// pointer 0x7F00, which is not a string and must not be read through.
#define MAKEINTRESOURCEA(number) (reinterpret_cast<LPSTR>(static_cast<uintptr_t>(static_cast<WORD>(number))))
#define IDC_ARROW MAKEINTRESOURCEA(32512)
// All bits set; it is only a marker for SetWindowPos's insertAfter, not a window.
#define HWND_TOPMOST (reinterpret_cast<HWND>(static_cast<intptr_t>(-1)))
// 0x80000000 cast to a 32-bit int gives -2147483648, a position no caller would ask for on
// purpose.
#define CW_USEDEFAULT (static_cast<int>(0x80000000u))

enum : UINT {
    WM_CREATE = 0x0001,
    WM_DESTROY = 0x0002,
    WM_PAINT = 0x000F,
    WM_QUIT = 0x0012,
};

enum : DWORD {
    // WS_POPUP has the top bit set, which is why these enums take DWORD or UINT as their base.
    WS_POPUP = 0x80000000u,
    CS_VREDRAW = 0x0001,
    CS_HREDRAW = 0x0002,
    // Raster-operation codes for BitBlt's rop argument.
    SRCCOPY = 0x00CC0020,
    WHITENESS = 0x00FF0062,
};

enum : UINT {
    // The SWP_ values are single bits meant to be combined with | in SetWindowPos's flags.
    SWP_NOSIZE = 0x0001,
    SWP_NOMOVE = 0x0002,
    SWP_NOZORDER = 0x0004,
    SWP_NOOWNERZORDER = 0x0200,
    // IMAGE_BITMAP is LoadImageA's type argument and LR_LOADFROMFILE one of its flags, so the two
    // share this enum without clashing.
    IMAGE_BITMAP = 0,
    LR_LOADFROMFILE = 0x0010,
};

enum : int {
    SW_HIDE = 0,
    SW_SHOW = 5,
};

struct POINT {
    LONG x;
    LONG y;
};

struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};

// GetMessageA fills this with zeros and WM_QUIT, so hwnd is always null here.
struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};

struct PAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    // Filled with zeros by BeginPaint along with the rest of the record.
    BYTE rgbReserved[32];
};

struct BITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    void* bmBits;
};

struct WNDCLASSEXA {
    UINT cbSize;
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
    HICON hIconSm;
};

ATOM RegisterClassExA(const WNDCLASSEXA* windowClass);
HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name);
HWND CreateWindowExA(DWORD extendedStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, void* parameter);
BOOL ShowWindow(HWND window, int showCommand);
BOOL ShowWindowAsync(HWND window, int showCommand);
BOOL UpdateWindow(HWND window);
BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags);
BOOL SetForegroundWindow(HWND window);
HWND SetActiveWindow(HWND window);
HWND GetDesktopWindow();
BOOL GetWindowRect(HWND window, RECT* rect);
BOOL EnumThreadWindows(DWORD threadId, WNDENUMPROC callback, LPARAM parameter);
DWORD WaitForInputIdle(HANDLE process, DWORD milliseconds);

// GetMessageA gives 0 (as at WM_QUIT): no window means no messages.
BOOL GetMessageA(MSG* message, HWND window, UINT first, UINT last);
BOOL TranslateMessage(const MSG* message);
LRESULT DispatchMessageA(const MSG* message);
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);

HDC BeginPaint(HWND window, PAINTSTRUCT* paint);
BOOL EndPaint(HWND window, const PAINTSTRUCT* paint);
HDC CreateCompatibleDC(HDC dc);
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
BOOL BitBlt(HDC destination, int x, int y, int width, int height, HDC source, int sourceX, int sourceY, DWORD rop);
BOOL DeleteDC(HDC dc);
HANDLE LoadImageA(HINSTANCE instance, LPCSTR name, UINT type, int width, int height, UINT flags);
int GetObjectA(HANDLE object, int size, void* buffer);
