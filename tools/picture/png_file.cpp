/*
 * Decodes PNG data in memory into palette indices or RGBA pixels and encodes indexed pictures into
 * PNG bytes, through libpng. Each public function checks its input, creates the libpng structures
 * and a PngContext, and passes them to an inner function that sets the jump target and makes the
 * libpng calls. The callbacks share the context: the input with its read position or the output
 * vector, and the error text. The vectors belong to the public functions, so they survive a jump,
 * and the libpng structures are destroyed whether or not the work succeeded.
 */
#include "tools/picture/png_file.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace tavro::tools {

namespace {

// libpng reports errors by a jump back to the function that set it up; the functions that call libpng keep
// no objects with destructors of their own, only the caller's, so the jump skips nothing.
struct PngContext {
    // The read position never passes input.size(), because ReadData compares the length with what
    // is left before it moves on; its subtraction relies on that.
    std::span<const uint8_t> input;
    std::size_t position = 0;
    std::vector<uint8_t>* output = nullptr;
    // OnError can fill this without allocating; snprintf cuts a longer message to 159 characters
    // and its terminator.
    char error[160] = {};
};

// libpng does not allow an error handler to return. The message is copied first, then the jump
// lands at the setjmp of the inner function, which returns false.
void OnError(png_structp png, png_const_charp message) {
    auto* context = static_cast<PngContext*>(png_get_error_ptr(png));
    std::snprintf(context->error, sizeof context->error, "%s", message);
    png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

void ReadData(png_structp png, png_bytep data, png_size_t length) {
    auto* context = static_cast<PngContext*>(png_get_io_ptr(png));
    // png_error does not return, so the memcpy below cannot read past the end of the input.
    if (context->input.size() - context->position < length) png_error(png, "the file ends too early");
    std::memcpy(data, context->input.data() + context->position, length);
    context->position += length;
}

void WriteData(png_structp png, png_bytep data, png_size_t length) {
    auto* context = static_cast<PngContext*>(png_get_io_ptr(png));
    context->output->insert(context->output->end(), data, data + length);
}

void FlushData(png_structp) {}

// The row pointers point into pixels, so pixels must not be resized once they are set.
struct ReadBuffers {
    std::vector<uint8_t> pixels;
    std::vector<png_bytep> rows;
};

// Leaves the samples in buffers.pixels, one byte a pixel for palette images and four for others.
// The transformations have to be chosen before png_read_update_info, which works out the final row
// size from them.
bool ReadWithLibpng(png_structp png, png_infop info, PngImage& image, ReadBuffers& buffers) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_user_limits(png, kMaxPngSide, kMaxPngSide);
    png_read_info(png, info);
    image.width = png_get_image_width(png, info);
    image.height = png_get_image_height(png, info);
    const int colourType = png_get_color_type(png, info);
    const int depth = png_get_bit_depth(png, info);
    image.indexed = colourType == PNG_COLOR_TYPE_PALETTE;
    if (image.indexed) {
        // Spreads packed indices to one byte each; at 2 bits a pixel the byte 0x1B becomes 0, 1,
        // 2, 3.
        if (depth < 8) png_set_packing(png);
        png_colorp plte = nullptr;
        int count = 0;
        png_get_PLTE(png, info, &plte, &count);
        image.palette.resize(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) image.palette[i] = {plte[i].red, plte[i].green, plte[i].blue, 255};
        png_bytep alpha = nullptr;
        int alphaCount = 0;
        // The chunk may cover fewer entries than the palette. With 16 colours and one alpha value
        // only entry 0 changes, and the rest keep the 255 set above.
        if (png_get_tRNS(png, info, &alpha, &alphaCount, nullptr) && alpha) {
            for (int i = 0; i < std::min(alphaCount, count); ++i) image.palette[i].alpha = alpha[i];
        }
    } else {
        if (depth == 16) png_set_strip_16(png);
        // Widens grey samples of fewer than 8 bits and turns a transparent colour given by a tRNS
        // chunk into alpha.
        png_set_expand(png);
        if (!(colourType & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(png);
        if (!(colourType & PNG_COLOR_MASK_ALPHA)) png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    }
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const std::size_t rowBytes = png_get_rowbytes(png, info);
    const std::size_t pixelBytes = image.indexed ? 1 : 4;
    // The row pointers and DecodePng rely on this layout: 100 pixels must take 100 bytes as
    // indices or 400 as RGBA.
    if (rowBytes != pixelBytes * image.width) png_error(png, "unexpected row layout");
    buffers.pixels.resize(rowBytes * image.height);
    buffers.rows.resize(image.height);
    for (uint32_t y = 0; y < image.height; ++y) buffers.rows[y] = buffers.pixels.data() + rowBytes * y;
    png_read_image(png, buffers.rows.data());
    // Reads on to the end chunk, so a file cut off after its pixels fails as well.
    png_read_end(png, nullptr);
    return true;
}

struct WriteRows {
    std::vector<png_bytep> rows;
    std::vector<png_color> palette;
    std::vector<png_byte> alpha;
};

// The caller must have sized data.rows to height; the loop below only assigns its elements.
bool WriteWithLibpng(png_structp png, png_infop info, uint32_t width, uint32_t height, int depth,
                     std::span<const uint8_t> indices, WriteRows& data) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_IHDR(png, info, width, height, depth, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, data.palette.data(), static_cast<int>(data.palette.size()));
    if (!data.alpha.empty()) {
        png_set_tRNS(png, info, data.alpha.data(), static_cast<int>(data.alpha.size()), nullptr);
    }
    png_write_info(png, info);
    // The indices arrive one to a byte; at depth 4 libpng packs the indices 1 and 2 into the byte
    // 0x12.
    if (depth < 8) png_set_packing(png);
    for (uint32_t y = 0; y < height; ++y) {
        // libpng copies a row before it packs it, so dropping the const does not lead to a write
        // into the caller's indices.
        data.rows[y] = const_cast<png_bytep>(indices.data() + static_cast<std::size_t>(y) * width);
    }
    png_write_image(png, data.rows.data());
    png_write_end(png, nullptr);
    return true;
}

}  // namespace

std::optional<PngImage> DecodePng(std::span<const uint8_t> file, std::string* error) {
    // The size comes first because png_sig_cmp reads eight bytes.
    if (file.size() < 8 || png_sig_cmp(file.data(), 0, 8) != 0) {
        if (error) *error = "not a PNG file";
        return std::nullopt;
    }
    PngContext context;
    context.input = file;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &context, OnError, OnWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        if (png) png_destroy_read_struct(&png, nullptr, nullptr);
        if (error) *error = "out of memory";
        return std::nullopt;
    }
    png_set_read_fn(png, &context, ReadData);
    PngImage image;
    ReadBuffers buffers;
    const bool ok = ReadWithLibpng(png, info, image, buffers);
    // Destroyed before the result is looked at, so that both outcomes free them.
    png_destroy_read_struct(&png, &info, nullptr);
    if (!ok) {
        if (error) *error = std::string("bad PNG file: ") + context.error;
        return std::nullopt;
    }
    if (image.indexed) {
        image.indices = std::move(buffers.pixels);
    } else {
        const std::size_t count = static_cast<std::size_t>(image.width) * image.height;
        image.rgba.resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            const uint8_t* p = buffers.pixels.data() + 4 * i;
            image.rgba[i] = {p[0], p[1], p[2], p[3]};
        }
    }
    return image;
}

std::optional<std::vector<uint8_t>> EncodeIndexedPng(uint32_t width, uint32_t height,
                                                     std::span<const uint8_t> indices,
                                                     std::span<const PngColour> palette, std::string* error) {
    if (width == 0 || height == 0 || width > kMaxPngSide || height > kMaxPngSide ||
        indices.size() != static_cast<std::size_t>(width) * height || palette.empty() ||
        palette.size() > 256) {
        if (error) *error = "nothing to write";
        return std::nullopt;
    }
    // The size of the palette decides, not the highest index used: 16 entries give 4 bits, 17 give
    // 8.
    const int depth = palette.size() <= 16 ? 4 : 8;
    for (uint8_t index : indices) {
        if (index >= palette.size()) {
            if (error) *error = "an index lies outside the palette";
            return std::nullopt;
        }
    }
    std::vector<uint8_t> out;
    PngContext context;
    context.output = &out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &context, OnError, OnWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        if (png) png_destroy_write_struct(&png, nullptr);
        if (error) *error = "out of memory";
        return std::nullopt;
    }
    png_set_write_fn(png, &context, WriteData, FlushData);
    WriteRows data;
    data.rows.resize(height);
    for (const PngColour& c : palette) data.palette.push_back({c.red, c.green, c.blue});
    // Alpha only as far as the last entry that is not opaque.
    std::size_t alphaCount = 0;
    // Alphas 0, 255, 128, 255 give a count of 3; the last entry is opaque by default. A wholly
    // opaque palette gives 0, and no tRNS chunk is written.
    for (std::size_t i = 0; i < palette.size(); ++i) {
        if (palette[i].alpha != 255) alphaCount = i + 1;
    }
    for (std::size_t i = 0; i < alphaCount; ++i) data.alpha.push_back(palette[i].alpha);
    const bool ok = WriteWithLibpng(png, info, width, height, depth, indices, data);
    png_destroy_write_struct(&png, &info);
    if (!ok) {
        if (error) *error = std::string("cannot write PNG: ") + context.error;
        return std::nullopt;
    }
    return out;
}

}  // namespace tavro::tools
