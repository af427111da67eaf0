namespace vmo::vcl { void registerControlClasses() {} }
