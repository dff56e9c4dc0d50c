// The eight C exports of libQuillon.so. Each builds its own application object, runs one method of
// CQuillonApp on the caller's buffers and returns its status (see filters/QuillonApp.h); an error
// thrown inside is logged on the filter log channel and answered with 7, nothing escaping. The
// command is null-terminated wide text; null is the empty text.
#pragma once

extern "C" {
int FilterFor16bitByQuillon(const wchar_t* command, int width, int height, unsigned short* image);
int FilterFor8bitByQuillon(const wchar_t* command, int rowStep, int width, int height, unsigned char* image);
int FilterForColorByQuillon(const wchar_t* command, int rowStep, int width, int height, unsigned char* image);
int GammaFor16bitByQuillon(const wchar_t* command, unsigned short* table);
int GammaFor8bitByQuillon(const wchar_t* command, unsigned char* table);
int EqulizeHistogramFor16bitByQuillon(int width, int height, const unsigned short* image, unsigned short* table);
int EqulizeHistogramFor8bitByQuillon(int rowStep, int width, int height, const unsigned char* image,
                                     unsigned char* table);
int EqulizeHistogramForColorByQuillon(int rowStep, int width, int height, const unsigned char* image,
                                      unsigned char* table0, unsigned char* table1, unsigned char* table2);
}
