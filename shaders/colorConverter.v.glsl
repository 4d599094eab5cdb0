#version 400 core

// Colour conversion between packed YUY2 and RGB.
in vec4 inCCVertexPos;
in vec2 inCCTextCoordinate;

uniform mat4 uniCCMatrix;

out vec2 varTextCoordinate;

void main()
{
    gl_Position = uniCCMatrix * vec4(inCCVertexPos.xy, 0.0, 1.0);
    varTextCoordinate = inCCTextCoordinate.xy;
}
