#include <gtest/gtest.h>
#include "GalleryWindow.h"
