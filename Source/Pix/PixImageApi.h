/* The C interface of the picture decoder module (libpiximage.so, built from
   Source/Pix/Gui on Qt's image readers). The engine opens it at the first
   picture; the windowed program and the tests link it.

   Pixels are 0xAARRGGBB words with straight alpha, rows Stride bytes apart.
   Every function catches whatever its readers raise and answers a code. */
#ifndef PIX_IMAGE_API_H
#define PIX_IMAGE_API_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define PIX_IMAGE_EXPORT __attribute__((visibility("default")))

/* The results of PixImageDecode. */
enum {
  pixImageOk = 0,
  pixImageInvalid = 1,  /* the reader could not read the data: Error says why */
  pixImageTooLarge = 2, /* the declared size passes the limits: Width and Height say it */
  pixImageNoMemory = 3,
};

/* The largest side of a compared picture (the control library's limit). */
#define PIX_IMAGE_MAX_SIDE 16384

typedef struct TPixImageInfo {
  int32_t Width, Height;
  int32_t BitsPerPixel; /* of the picture as stored; 0 when unknown */
  int32_t Transparent;  /* the picture has an alpha channel */
} TPixImageInfo;

/* Gives the memory of a Width x Height picture, rows *Stride bytes apart (at
   least 4 * Width); NULL when it cannot. Not called for a zero size. */
typedef void* (*TPixImageAlloc)(void* Context, int32_t Width, int32_t Height, int32_t* Stride);

/* Decodes Data with the reader of Format (a lower-case name such as "png";
   never guessed from the content). MaxBytes caps the bytes of the pixels at
   32 bits, checked on the declared size before anything is allocated.
   Error receives a message for pixImageInvalid (NUL-terminated, cut to
   ErrorSize). */
PIX_IMAGE_EXPORT int PixImageDecode(const uint8_t* Data, size_t Size, const char* Format, int64_t MaxBytes, TPixImageAlloc Alloc,
                   void* AllocContext, TPixImageInfo* Info, char* Error, size_t ErrorSize);

/* The reader names, lower case, separated by single spaces; the length of
   the whole list (the buffer receives as much as fits, NUL-terminated). */
PIX_IMAGE_EXPORT size_t PixImageFormats(char* Buffer, size_t Size);

/* Writes the picture as PNG through Write (which answers 0 on failure);
   answers 0 on success. */
typedef int (*TPixImageWrite)(void* Context, const void* Data, size_t Size);
PIX_IMAGE_EXPORT int PixImageEncodePng(const uint32_t* Pixels, int32_t Width, int32_t Height, int32_t Stride, TPixImageWrite Write,
                      void* WriteContext);

/* The metadata records of a picture, read with libexiv2 from memory, each
   handed to Record: Kind pixMetaIptc (Group 0, Tag the record shifted 16
   bits left with the dataset, Type a TPixIptcType of PixTags.h), pixMetaExif
   (Group the key tag 1 to 5, Tag the EXIF tag, Type its TIFF type, Data its
   elements little-endian; maker notes left out) or pixMetaThumbnail (the
   EXIF thumbnail's bytes). Answers 0, also for data without metadata
   support; 1 with Error filled when the metadata cannot be read. */
enum { pixMetaIptc = 0, pixMetaExif = 1, pixMetaThumbnail = 2 };
typedef void (*TPixImageMetaRecord)(void* Context, int32_t Kind, int32_t Group, uint32_t Tag, int32_t Type,
                                    uint32_t Count, const uint8_t* Data, size_t Size);
PIX_IMAGE_EXPORT int PixImageReadMetadata(const uint8_t* Data, size_t Size, TPixImageMetaRecord Record, void* Context, char* Error,
                         size_t ErrorSize);

#ifdef __cplusplus
}
#endif

#endif
