// Names of the filter chains of the image-filter collection, one chain per kind of image.
#pragma once

// Orthogonal slice images (axial, XYZ, TMJ axial and airway views).
static constexpr wchar_t XYZ_IMAGE_FILTERS[] = L"XYZImageFilters";
// Panorama and cross-sections of the dental arch and of the two TMJ curves.
static constexpr wchar_t PANORAMA_IMAGE_FILTERS[] = L"PanoramaImageFilters";
static constexpr wchar_t CROSS_SECTION_IMAGE_FILTERS[] = L"CrossSectionImageFilters";
static constexpr wchar_t TMJ1_PANORAMA_IMAGE_FILTERS[] = L"TMJ1PanoramaImageFilters";
static constexpr wchar_t TMJ1_CROSS_SECTION_IMAGE_FILTERS[] = L"TMJ1CrossSectionImageFilters";
static constexpr wchar_t TMJ2_PANORAMA_IMAGE_FILTERS[] = L"TMJ2PanoramaImageFilters";
static constexpr wchar_t TMJ2_CROSS_SECTION_IMAGE_FILTERS[] = L"TMJ2CrossSectionImageFilters";
// Volume renderings in maximum-intensity-projection and ray-sum mode.
static constexpr wchar_t RAVO_MIPS_IMAGE_FILTERS[] = L"RavoMIPSImageFilters";
static constexpr wchar_t RAVO_RAYSUM_IMAGE_FILTERS[] = L"RavoRaySumImageFilters";
