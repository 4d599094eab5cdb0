#version 400 core
#extension GL_ARB_explicit_uniform_location : require

// Grading pass: the frame quad, placed by the caller's matrix.
in vec4 inVertexPos;
in vec2 inTextCoordinate;

// Every variant of the grading program keeps its uniforms at the same locations.
layout(location = 0) uniform mat4 uniMatrix;

out vec2 varTextCoordinate;

void main()
{
    gl_Position = uniMatrix * inVertexPos;
    varTextCoordinate = inTextCoordinate;
}
