#pragma once
// The rest pose of a skeleton in model space, from which the posing code takes its pelvis
// (`root_top_child`) and its bones' standing points.
#include <vector>

#include "kq-engine/anim/skeleton.hpp"

namespace kq::engine {

// One matrix per bone; a cyclic parent chain ends as `pose_to_model_space` ends it.
std::vector<Mat4> rest_pose_matrices(const Skeleton& skeleton);

}  // namespace kq::engine
