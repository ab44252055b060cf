#pragma once

// The VST3 interfaces that the entry point, the tail notice and the tests' own hosts speak, from the
// SDK's headers, which do not build under the project's warnings (the SDK 3.8 also pushes a packing
// that clang reports at every include on Linux): every file of the project includes them from here.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wzero-as-null-pointer-constant"
#endif
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wpragma-pack"
#endif
#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/gui/iplugviewcontentscalesupport.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstchannelcontextinfo.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstmidicontrollers.h>
#include <pluginterfaces/vst/ivstunits.h>
// The parameter remapping of SDK 3.7.11 and later (the framework's controller has it from 8 on).
#if __has_include(<pluginterfaces/vst/ivstremapparamid.h>)
#include <pluginterfaces/vst/ivstremapparamid.h>
#define NIMBRALE_HAS_REMAP_PARAM_ID 1
#else
#define NIMBRALE_HAS_REMAP_PARAM_ID 0
#endif
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
