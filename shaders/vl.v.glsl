#version 400 core

// Grading pass: the frame quad, placed by the caller's matrix.
in vec4 inVertexPos;
in vec2 inTextCoordinate;

uniform mat4 uniMatrix;

out vec2 varTextCoordinate;

void main()
{
    gl_Position = uniMatrix * inVertexPos;
    varTextCoordinate = inTextCoordinate;
}
