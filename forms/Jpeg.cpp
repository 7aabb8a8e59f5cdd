// Jpeg.cpp - JPEG decoding with libjpeg (see Jpeg.h). libjpeg reports fatal errors through
// error_exit, which must not return: it jumps back to the decoder here with longjmp, so no
// C++ object may live between setjmp and the library calls.
#include "Jpeg.h"

#include <windows.h>

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace forms {
namespace {

struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf back;
};

void OnError(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->back, 1);
}

void OnMessage(j_common_ptr) {}  // warnings are not shown

}  // namespace

bool TJpegImage::LoadFromMemory(const std::uint8_t* data, std::size_t size)
{
    width_ = height_ = 0;
    bits_.clear();
    jpeg_decompress_struct info;
    ErrorManager errors;
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = OnError;
    errors.base.output_message = OnMessage;
    if (setjmp(errors.back)) {
        jpeg_destroy_decompress(&info);
        width_ = height_ = 0;
        bits_.clear();
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, const_cast<unsigned char*>(data), static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    const int width = static_cast<int>(info.output_width);
    const int height = static_cast<int>(info.output_height);
    const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3};
    bits_.assign(stride * static_cast<std::size_t>(height), 0);
    width_ = width;
    height_ = height;
    while (info.output_scanline < info.output_height) {
        // Rows arrive top-down; a DIB stores them bottom-up, and blue before red.
        std::uint8_t* row =
            bits_.data() + stride * (height - 1 - static_cast<int>(info.output_scanline));
        JSAMPROW rows[1] = {row};
        jpeg_read_scanlines(&info, rows, 1);
        for (int x = 0; x < width; ++x)
            std::swap(row[x * 3], row[x * 3 + 2]);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

bool TJpegImage::LoadFromResource(const char* name)
{
    HRSRC found = FindResourceA(nullptr, name, MAKEINTRESOURCEA(10) /* RT_RCDATA */);
    if (!found)
        return false;
    HGLOBAL loaded = LoadResource(nullptr, found);
    const void* data = loaded ? LockResource(loaded) : nullptr;
    if (!data)
        return false;
    return LoadFromMemory(static_cast<const std::uint8_t*>(data), SizeofResource(nullptr, found));
}

}  // namespace forms
