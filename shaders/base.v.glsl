#version 400 core

// The preview's placeholder pictures, drawn as they are.
in vec4 inVertexPos;
in vec2 inTextCoordinate;

out vec2 varTextCoordinate;

void main()
{
    gl_Position = vec4(inVertexPos.xy, 0.0, 1.0);
    varTextCoordinate = inTextCoordinate;
}
