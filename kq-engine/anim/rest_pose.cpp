/*
 * Turns a skeleton's rest transforms into model-space matrices, afresh each call.
 */
#include "kq-engine/anim/rest_pose.hpp"

namespace kq::engine {

std::vector<Mat4> rest_pose_matrices(const Skeleton& skeleton) {
  return pose_to_model_space(skeleton, skeleton.rest);
}

}  // namespace kq::engine
