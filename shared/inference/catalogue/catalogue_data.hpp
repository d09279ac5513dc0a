#pragma once
// The catalogue's hub data: where the model files are fetched from, the pinned repository
// revisions and the pinned digests.
//
// PLACEHOLDERS. The revisions and digests below are format-valid stand-ins (40 and 64
// lower-case hex digits), not the real pins. Nothing downloads with them today: the model
// policy offers no on-device model. Replace them with the real pins before an on-device
// model is offered, or every download will fail its revision or digest.

#include <string_view>

namespace vorla::inference::catalogue_data {

inline constexpr std::string_view HUB_HOST = "https://huggingface.co";

// google/gemma-4-E2B-it-qat-q4_0-gguf
inline constexpr std::string_view REVISION_A = "3f2a04349642e297f3912e5b992c39fa940c9ac4";
// unsloth/gemma-4-E4B-it-GGUF
inline constexpr std::string_view REVISION_B = "e110cdc0f508e6662e638456a73c5c2cde980cb0";
// unsloth/gemma-4-12b-it-GGUF
inline constexpr std::string_view REVISION_C = "7a51f6a83a88e5be5ff03f0cd60e081e59d06456";
// LiquidAI/LFM2.5-2.6B-GGUF
inline constexpr std::string_view REVISION_D = "c4c955e997a0504dc3049fc6d0643c1f3f71bb37";
// LiquidAI/LFM2.5-2.6B
inline constexpr std::string_view REVISION_E = "a6636bd405c7ed2f6c0b0ebfc9bc4dff166e951d";
// LiquidAI/LFM2.5-VL-1.6B-GGUF
inline constexpr std::string_view REVISION_F = "384d19b56271dca35747fc62e6e025ec11fb250f";

inline constexpr std::string_view SHA256_E2B_MODEL =
    "77f316b5816612fe1d351b35e459aa111cf102d1b79cf07601ffe66f64abdd53";
inline constexpr std::string_view SHA256_E2B_PROJECTOR =
    "84e031437e1a0de2ba9afbdd222521b7b4cb15479adcf0a8b3ffc55fc3774c8e";
inline constexpr std::string_view SHA256_LFM_MODEL =
    "a1e2a2b12dd4485242a3f37470a98baeb4c990fe13de9bb79c1adef0922fcb4a";
inline constexpr std::string_view SHA256_LFM_LICENSE =
    "49918fad7f994cc9e7bbe5109d2c3aadd7dd29faa10c4a8a9658b1807b74c094";
inline constexpr std::string_view SHA256_LFM_VISION_MODEL =
    "13191e373bb961302365597fc17a09c8bacfd93d587c080553962cb0b174f030";
inline constexpr std::string_view SHA256_LFM_VISION_PROJECTOR =
    "d3f0a91e9fa199819ea40e050ff3f1f47de77d4674b72045daf535be5d73dbb8";
inline constexpr std::string_view SHA256_LFM_VISION_LICENSE =
    "f9fb0d5653e71ce0af0c9c58ed0c9fe9204221dca73a1883f1717c065ceb62fd";

}  // namespace vorla::inference::catalogue_data
